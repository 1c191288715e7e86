// The styling extension's class resolvers: what they hand to cva, and the classes they
// give with the framework's own cva.
import { createVariants, createPresets } from './extensions/styling/variants.js';
import { cva } from '../pkg/kestro.js';
import { utilitySheet } from './styling.js';

const BUTTON_BASE = 'inline-flex items-center justify-center gap-2 rounded-md text-sm font-medium transition-colors focus-ring disabled:opacity-50 disabled:pointer-events-none border';
const BADGE_BASE = 'inline-flex items-center gap-1 rounded-full border px-2 py-1 text-xs font-semibold';
const CARD_BASE = 'bg-card text-card-foreground rounded-xl border';
const INPUT_BASE = 'bg-background text-foreground border-input rounded-md px-3 py-2 text-sm focus-ring disabled:opacity-50 disabled:pointer-events-none border w-full';

const CONFIGS = {
    button: {
        base: BUTTON_BASE,
        variants: {
            variant: {
                primary: 'bg-primary text-primary-foreground border-transparent',
                secondary: 'bg-secondary text-secondary-foreground border-transparent',
                outline: 'bg-transparent text-foreground border-input',
                ghost: 'bg-transparent text-foreground border-transparent',
                destructive: 'bg-destructive text-destructive-foreground border-transparent',
            },
            size: { sm: 'px-3 py-1 text-xs', md: 'px-4 py-2 text-sm', lg: 'px-4 py-2 text-base' },
        },
        defaultVariants: { variant: 'primary', size: 'md' },
    },
    badge: {
        base: BADGE_BASE,
        variants: {
            variant: {
                default: 'bg-primary text-primary-foreground border-transparent',
                secondary: 'bg-secondary text-secondary-foreground border-transparent',
                outline: 'bg-transparent text-foreground border-input',
                destructive: 'bg-destructive text-destructive-foreground border-transparent',
            },
        },
        defaultVariants: { variant: 'default' },
    },
    card: {
        base: CARD_BASE,
        variants: {
            padding: { none: '', sm: 'px-3 py-2', md: 'px-4 py-4' },
            shadow: { none: 'shadow-none', sm: 'shadow-sm', md: 'shadow-md', lg: 'shadow-lg' },
        },
        defaultVariants: { padding: 'md', shadow: 'sm' },
    },
    input: {
        base: INPUT_BASE,
        variants: { invalid: { true: 'border-destructive' } },
    },
};

// A cva that keeps what it was given and resolves nothing.
function recordingCva() {
    const configs = [];
    const fake = (config) => {
        configs.push(config);
        return () => '';
    };
    return { fake, configs };
}

test('createVariants hands cva exactly the four configurations, no compound variants among them', (t) => {
    const { fake, configs } = recordingCva();
    const presets = createVariants(fake);
    t.deepEq(Object.keys(presets), ['button', 'badge', 'card', 'input']);
    t.eq(configs.length, 4, 'one cva call per resolver');
    t.deepEq(configs, Object.values(CONFIGS));
    for (const config of configs) t.ok(!('compoundVariants' in config), 'no compound variants');
});

test('createPresets is createVariants under its former name', (t) => {
    t.eq(createPresets, createVariants);
});

test('every class the presets name is a utility class', (t) => {
    const defined = new Set([...utilitySheet().cssRules].map((rule) => rule.selectorText.replace(/:(disabled|focus-visible)$/, '').slice(1).replace(/\\/g, '')));
    const texts = Object.values(CONFIGS).flatMap((config) => [config.base, ...Object.values(config.variants).flatMap(Object.values)]);
    const missing = texts.flatMap((text) => text.split(' ')).filter((name) => name && !defined.has(name));
    t.deepEq([...new Set(missing)], []);
});

test('the presets resolve to their classes with the framework\'s cva', (t) => {
    const { button, badge, card, input } = createVariants(cva);
    const cases = [
        [button, undefined, `${BUTTON_BASE} bg-primary text-primary-foreground border-transparent px-4 py-2 text-sm`],
        [button, { variant: 'ghost', size: 'sm' }, `${BUTTON_BASE} bg-transparent text-foreground border-transparent px-3 py-1 text-xs`],
        [button, { variant: 'destructive', size: 'lg', class: 'wide' }, `${BUTTON_BASE} bg-destructive text-destructive-foreground border-transparent px-4 py-2 text-base wide`],
        [button, { variant: 'link' }, `${BUTTON_BASE} px-4 py-2 text-sm`],
        [badge, {}, `${BADGE_BASE} bg-primary text-primary-foreground border-transparent`],
        [badge, { variant: 'outline' }, `${BADGE_BASE} bg-transparent text-foreground border-input`],
        [card, undefined, `${CARD_BASE} px-4 py-4 shadow-sm`],
        [card, { padding: 'none' }, `${CARD_BASE}  shadow-sm`],
        [card, { padding: 'sm', shadow: 'lg' }, `${CARD_BASE} px-3 py-2 shadow-lg`],
        [input, undefined, INPUT_BASE],
        [input, { invalid: true }, `${INPUT_BASE} border-destructive`],
        [input, { invalid: false, className: 'wide' }, `${INPUT_BASE} wide`],
    ];
    for (const [resolver, props, want] of cases) t.eq(resolver(props), want, t.show(props));
});
