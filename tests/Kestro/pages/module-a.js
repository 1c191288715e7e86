// A second importer of the package: shares one instance and one runtime with module.js.
import { hookState } from '../pkg/kestro.js';

const [shared, setShared] = hookState('from a');
window.__moduleA = { shared, setShared };
