/* tslint:disable */
/* eslint-disable */

/** Builds an element for a string tag, or calls a component function with the props and the children. */
export function e(tag: any, props: any, ...children: any[]): any;
/** Runs the component once and mounts its tree into the container, then runs the queued layout effects. */
export function render(component: Function, container: any): void;
export function start(): void;
/** Returns a getter and a setter of new reactive state. */
export function hookState(initial: any): Array<any>;
/** Returns a reactive getter of the memoised value of `calc`. */
export function useMemo(calc: Function, deps: any): any;
/** Returns a getter and a dispatch function that applies the reducer to the current state and the action. */
export function useReducer(reducer: Function, initial: any): Array<any>;
/** Runs the effect when its dependencies change; the first run is deferred to a microtask. */
export function useEffect(effect: Function, deps: any): void;
/** Runs the effect when its dependencies change; the first run comes when `render` finishes mounting. */
export function useLayoutEffect(effect: Function, deps: any): void;
/** Returns an object whose `current` holds the initial value. */
export function useRef(initial: any): any;
/** Returns the callback itself. */
export function useCallback(callback: any, _deps: any): any;
/** Writes the value to the console's debug output, only while the global debug flag `__KESTRO_DEBUG__` is truthy. */
export function useDebugValue(value: any, formatter?: Function | null): void;
/**
 * Returns a context with its `Provider` and `defaultValue`; a provider is used as a
 * component with a `value` prop and a children function.
 */
export function createContext(default_value: any): any;
/** Returns the value of the nearest active provider of the context, else its default value. */
export function useContext(ctx: any): any;
/** Used as a component with an `each` getter and a `children` function of one item. */
export function For(props: any): any;
/** Used as a component with a `when` getter, a `fallback` function and a children function. */
export function Show(props: any): any;
/** Used as a component whose children are gathered into a fragment. */
export function Fragment(props: any): DocumentFragment;
/** Joins class names given as strings and nested arrays, skipping the rest. */
export function cx(...parts: any[]): string;
/**
 * Takes a base, variants, compound variants and default variants and returns a resolver.
 * @example
 * const button = cva({
 *   base: 'btn',
 *   variants: {
 *     variant: { primary: 'btn-primary', ghost: 'btn-ghost' },
 *     size: { sm: 'btn-sm', lg: 'btn-lg' },
 *   },
 *   compoundVariants: [{ variant: 'primary', size: 'lg', class: 'btn-primary-lg' }],
 *   defaultVariants: { variant: 'primary', size: 'sm' },
 * });
 * button();                              // "btn btn-primary btn-sm"
 * button({ size: 'lg', class: 'wide' }); // "btn btn-primary btn-lg btn-primary-lg wide"
 */
export function cva(config: any): any;
/**
 * Takes a route table and options with a `mode` ("history", else hash mode). The router's members:
 * - `navigate(path, options)`: goes to the path; with `options.replace` the current history entry is replaced.
 * - `back()`: goes one entry back in the history.
 * - `current()`: the match of the location's path (`route`, `path`, `params`, `query`) or null; subscribes to navigation.
 * - `match(path)`: the match of the given path or null, without subscribing.
 * - `request(request)`: hands a request to the verb handler of the first matching route, or gives its 404 or 405 failure.
 * - `View`: a component that shows the component of the route matching the current path, again on each navigation.
 */
export function createRouter(routes: any, options: any): any;
/** Matches a path against a route pattern; gives a params object or null. */
export function matchRoute(pattern: string, path: string): any;
/** Parses a query string; gives an object of the query's keys and values. */
export function parseQuery(input: string): any;

export type InitInput = RequestInfo | URL | Response | BufferSource | WebAssembly.Module;

export interface InitOutput {
  readonly memory: WebAssembly.Memory;
  readonly [name: string]: any;
}

export type SyncInitInput = BufferSource | WebAssembly.Module;

/**
 * Instantiates the module synchronously from its bytes or a compiled module; returns
 * the instance that exists when the module is loaded already.
 */
export function initSync(module: { module: SyncInitInput } | SyncInitInput): InitOutput;

/**
 * Loads and instantiates the module (by default `kestro_bg.wasm` beside this script);
 * returns the instance that exists when the module is loaded already.
 */
export default function __kestro_init(module_or_path?: { module_or_path: InitInput | Promise<InitInput> } | InitInput | Promise<InitInput>): Promise<InitOutput>;
