/* tslint:disable */
/* eslint-disable */
// Raw exports of kestro_bg.wasm. Script values cross as indices into the front's value
// table; an export that may throw leaves [value, error value, error flag] at the
// address that `kestro_result` gives.
export const memory: WebAssembly.Memory;
export const start: () => void;
export const e: (a: number, b: number, c: number, d: number, e: number) => void;
export const kestro_append_child: (a: number, b: number, c: number, d: number) => void;
export const render: (a: number, b: number) => void;
export const hookState: (a: number) => number;
export const useMemo: (a: number, b: number) => number;
export const useReducer: (a: number, b: number) => number;
export const useEffect: (a: number, b: number) => void;
export const useLayoutEffect: (a: number, b: number) => void;
export const useRef: (a: number) => void;
export const useCallback: (a: number, b: number) => number;
export const useDebugValue: (a: number, b: number) => void;
export const createContext: (a: number) => void;
export const useContext: (a: number) => void;
export const For: (a: number) => void;
export const Show: (a: number) => void;
export const Fragment: (a: number) => void;
export const cx: (a: number) => number;
export const cva: (a: number) => void;
export const createRouter: (a: number, b: number) => void;
export const matchRoute: (a: number, b: number) => number;
export const parseQuery: (a: number) => number;
export const kestro_result: () => number;
export const kestro_alloc: (a: number) => number;
export const kestro_free: (a: number) => void;
export const kestro_closure_call: (a: number, b: number, c: number) => number;
export const kestro_closure_drop: (a: number) => void;
export const kestro_plain_call: (a: number, b: number, c: number, d: number, e: number) => number;
export const kestro_drops: () => number;
