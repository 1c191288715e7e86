// The design tokens under both themes and the system preference, and the utility
// classes over them.
const root = document.documentElement;
const prefersDark = location.search === '?dark';

const COLOURS = {
    '--background': ['#ffffff', '#09090b'],
    '--foreground': ['#09090b', '#fafafa'],
    '--card': ['#ffffff', '#09090b'],
    '--card-foreground': ['#09090b', '#fafafa'],
    '--primary': ['#18181b', '#fafafa'],
    '--primary-foreground': ['#fafafa', '#18181b'],
    '--secondary': ['#f4f4f5', '#27272a'],
    '--secondary-foreground': ['#18181b', '#fafafa'],
    '--muted': ['#f4f4f5', '#27272a'],
    '--muted-foreground': ['#71717a', '#a1a1aa'],
    '--accent': ['#f4f4f5', '#27272a'],
    '--accent-foreground': ['#18181b', '#fafafa'],
    '--destructive': ['#ef4444', '#7f1d1d'],
    '--destructive-foreground': ['#fafafa', '#fef2f2'],
    '--border': ['#e4e4e7', '#27272a'],
    '--input': ['#e4e4e7', '#27272a'],
    '--ring': ['#a1a1aa', '#52525b'],
};
const LIGHT = 0;
const DARK = 1;

const OTHER_TOKENS = {
    '--radius-none': '0px',
    '--radius-sm': '0.25rem',
    '--radius-md': '0.375rem',
    '--radius-lg': '0.5rem',
    '--radius-xl': '0.75rem',
    '--radius-2xl': '1rem',
    '--radius-full': '9999px',
    '--shadow-sm': '0 1px 2px 0 rgb(0 0 0 / 0.05)',
    '--shadow-md': '0 4px 6px -1px rgb(0 0 0 / 0.1), 0 2px 4px -2px rgb(0 0 0 / 0.1)',
    '--shadow-lg': '0 10px 15px -3px rgb(0 0 0 / 0.1), 0 4px 6px -4px rgb(0 0 0 / 0.1)',
    '--shadow-xl': '0 20px 25px -5px rgb(0 0 0 / 0.1), 0 8px 10px -6px rgb(0 0 0 / 0.1)',
    '--font-sans': '-apple-system, "Segoe UI", system-ui, sans-serif',
    '--text-xs': '0.75rem',
    '--text-xs-leading': '1rem',
    '--text-sm': '0.875rem',
    '--text-sm-leading': '1.25rem',
    '--text-base': '1rem',
    '--text-base-leading': '1.5rem',
    '--text-lg': '1.125rem',
    '--text-lg-leading': '1.75rem',
    '--text-xl': '1.25rem',
    '--text-xl-leading': '1.75rem',
    '--text-2xl': '1.5rem',
    '--text-2xl-leading': '2rem',
};

const token = (element, name) => getComputedStyle(element).getPropertyValue(name).trim();

function setTheme(element, value) {
    if (value === null) element.removeAttribute('data-theme');
    else element.setAttribute('data-theme', value);
}

function colours(element) {
    return Object.fromEntries(Object.keys(COLOURS).map((name) => [name, token(element, name)]));
}
const palette = (theme) => Object.fromEntries(Object.entries(COLOURS).map(([name, values]) => [name, values[theme]]));

// Runs `fn` on an element added to the body, the root's data-theme set to `theme`.
function withElement(html, theme, fn) {
    const saved = root.getAttribute('data-theme');
    const holder = document.createElement('div');
    holder.innerHTML = html;
    document.body.append(holder);
    setTheme(root, theme);
    try {
        return fn(holder);
    } finally {
        holder.remove();
        setTheme(root, saved);
    }
}

test('the page sees the system preference the run asked for', (t) => {
    t.eq(matchMedia('(prefers-color-scheme: dark)').matches, prefersDark);
});

test('colour tokens on the root: data-theme dark and light decide, without the attribute the system does', (t) => {
    const cases = [
        [null, prefersDark ? DARK : LIGHT],
        ['dark', DARK],
        ['light', LIGHT],
        ['', LIGHT],
        ['blue', LIGHT],
        ['DARK', LIGHT],
    ];
    for (const [theme, want] of cases) {
        withElement('', theme, () => t.deepEq(colours(root), palette(want), `data-theme ${t.show(theme)}`));
    }
});

test('a dark subtree passes its values down; a light mark inside it keeps them', (t) => {
    const html = '<p id="outside"></p><section data-theme="dark"><p id="inside"><span id="light" data-theme="light"></span></p></section>';
    for (const theme of ['light', null]) {
        withElement(html, theme, (holder) => {
            const outside = theme === 'light' || !prefersDark ? LIGHT : DARK;
            t.deepEq(colours(holder.querySelector('#outside')), palette(outside), `outside, root ${t.show(theme)}`);
            t.deepEq(colours(holder.querySelector('#inside')), palette(DARK), `inside, root ${t.show(theme)}`);
            t.deepEq(colours(holder.querySelector('#light')), palette(DARK), `marked light, root ${t.show(theme)}`);
        });
    }
});

test('the tokens besides the colours stand on the root whatever the theme', (t) => {
    for (const theme of [null, 'dark', 'light']) {
        withElement('', theme, () => {
            const values = Object.fromEntries(Object.keys(OTHER_TOKENS).map((name) => [name, token(root, name)]));
            t.deepEq(values, OTHER_TOKENS, `data-theme ${t.show(theme)}`);
        });
    }
});

// Every class of utilities.css in the order its rules must stand.
const UTILITIES = [
    'bg-background', 'bg-foreground', 'bg-card', 'bg-primary', 'bg-secondary', 'bg-muted', 'bg-accent', 'bg-destructive', 'bg-transparent',
    'text-foreground', 'text-card-foreground', 'text-primary', 'text-primary-foreground', 'text-secondary-foreground',
    'text-muted-foreground', 'text-accent-foreground', 'text-destructive', 'text-destructive-foreground', 'text-center',
    'border', 'border-0', 'border-2', 'border-input', 'border-destructive', 'border-transparent',
    'rounded-none', 'rounded-sm', 'rounded-md', 'rounded-lg', 'rounded-xl', 'rounded-2xl', 'rounded-full',
    'shadow-none', 'shadow-sm', 'shadow-md', 'shadow-lg', 'shadow-xl',
    'font-sans', 'text-xs', 'text-sm', 'text-base', 'text-lg', 'text-xl', 'text-2xl',
    'font-normal', 'font-medium', 'font-semibold', 'font-bold',
    'flex', 'inline-flex', 'flex-col', 'items-center', 'justify-center', 'justify-between', 'gap-1', 'gap-2', 'gap-4', 'w-full',
    'p-2', 'p-4', 'px-2', 'px-3', 'px-4', 'py-1', 'py-2', 'py-4', 'm-0', 'mt-2', 'mt-4', 'mb-2', 'mb-4',
    'transition-colors', 'disabled:opacity-50', 'disabled:pointer-events-none', 'focus-ring',
];
const STATES = { 'disabled:opacity-50': ':disabled', 'disabled:pointer-events-none': ':disabled', 'focus-ring': ':focus-visible' };
export const utilitySheet = () => [...document.styleSheets].find((sheet) => sheet.href && sheet.href.endsWith('/utilities.css'));

test('the utility rules stand in the order of their families, one per class', (t) => {
    const selectors = [...utilitySheet().cssRules].map((rule) => rule.selectorText);
    t.deepEq(selectors, UTILITIES.map((name) => '.' + CSS.escape(name) + (STATES[name] ?? '')));
});

// Each token gets a value of its own on the container, so that a class reading the
// wrong token shows. Shadows and fonts differ by one number each.
const OWN = {};
[...Object.keys(COLOURS), ...Object.keys(OTHER_TOKENS)].forEach((name, i) => {
    if (name.startsWith('--shadow')) OWN[name] = `${i}px ${i}px 0px 0px rgb(0, 0, 0)`;
    else if (name === '--font-sans') OWN[name] = 'serif';
    else if (name.startsWith('--text') || name.startsWith('--radius')) OWN[name] = `${i + 1}px`;
    else OWN[name] = `rgb(${i + 1}, 0, 0)`;
});
const v = (name) => OWN[name];

// [classes, the same look written out, the properties compared]
const LOOKS = [
    ...['background', 'foreground', 'card', 'primary', 'secondary', 'muted', 'accent', 'destructive'].map((name) => [`bg-${name}`, `background-color: ${v('--' + name)}`, ['background-color']]),
    ['bg-transparent', 'background-color: transparent', ['background-color']],
    ...['foreground', 'card-foreground', 'primary', 'primary-foreground', 'secondary-foreground', 'muted-foreground', 'accent-foreground', 'destructive', 'destructive-foreground'].map((name) => [`text-${name}`, `color: ${v('--' + name)}`, ['color']]),
    ['text-center', 'text-align: center', ['text-align']],
    ['border', `border: 1px solid ${v('--border')}`, ['border-top-width', 'border-right-style', 'border-bottom-color', 'border-left-width']],
    ['border border-0', `border: 0px solid ${v('--border')}`, ['border-top-width', 'border-left-width']],
    ['border-2', 'border: 2px solid', ['border-top-width', 'border-right-style', 'border-left-width']],
    ['border border-input', `border: 1px solid ${v('--input')}`, ['border-top-color', 'border-left-color']],
    ['border-destructive border', `border: 1px solid ${v('--destructive')}`, ['border-top-color', 'border-right-color']],
    ['border-transparent border', 'border: 1px solid transparent', ['border-bottom-color']],
    ...['none', 'sm', 'md', 'lg', 'xl', '2xl', 'full'].map((step) => [`rounded-${step}`, `border-radius: ${v('--radius-' + step)}`, ['border-top-left-radius', 'border-bottom-right-radius']]),
    ['shadow-none', 'box-shadow: none', ['box-shadow']],
    ...['sm', 'md', 'lg', 'xl'].map((step) => [`shadow-${step}`, `box-shadow: ${v('--shadow-' + step)}`, ['box-shadow']]),
    ['font-sans', 'font-family: serif', ['font-family']],
    ...['xs', 'sm', 'base', 'lg', 'xl', '2xl'].map((step) => [`text-${step}`, `font-size: ${v('--text-' + step)}; line-height: ${v(`--text-${step}-leading`)}`, ['font-size', 'line-height']]),
    ['text-sm text-xs', `font-size: ${v('--text-sm')}`, ['font-size']],
    ['font-normal', 'font-weight: 400', ['font-weight']],
    ['font-medium', 'font-weight: 500', ['font-weight']],
    ['font-semibold', 'font-weight: 600', ['font-weight']],
    ['font-bold', 'font-weight: 700', ['font-weight']],
    ['flex', 'display: flex', ['display']],
    ['inline-flex', 'display: inline-flex', ['display']],
    ['flex-col', 'flex-direction: column', ['flex-direction']],
    ['items-center', 'align-items: center', ['align-items']],
    ['justify-center', 'justify-content: center', ['justify-content']],
    ['justify-between', 'justify-content: space-between', ['justify-content']],
    ['gap-1', 'gap: 0.25rem', ['row-gap', 'column-gap']],
    ['gap-2', 'gap: 0.5rem', ['row-gap', 'column-gap']],
    ['gap-4', 'gap: 1rem', ['row-gap', 'column-gap']],
    ['w-full', 'width: 100%', ['width']],
    ['p-2', 'padding: 0.5rem', ['padding-top', 'padding-right', 'padding-bottom', 'padding-left']],
    ['p-4', 'padding: 1rem', ['padding-top', 'padding-right', 'padding-bottom', 'padding-left']],
    ['px-2', 'padding: 0 0.5rem', ['padding-top', 'padding-right', 'padding-bottom', 'padding-left']],
    ['px-3', 'padding: 0 0.75rem', ['padding-top', 'padding-right', 'padding-bottom', 'padding-left']],
    ['px-4', 'padding: 0 1rem', ['padding-top', 'padding-right', 'padding-bottom', 'padding-left']],
    ['py-1', 'padding: 0.25rem 0', ['padding-top', 'padding-right', 'padding-bottom', 'padding-left']],
    ['py-2', 'padding: 0.5rem 0', ['padding-top', 'padding-right', 'padding-bottom', 'padding-left']],
    ['py-4', 'padding: 1rem 0', ['padding-top', 'padding-right', 'padding-bottom', 'padding-left']],
    ['m-0', 'margin: 0', ['margin-top', 'margin-right', 'margin-bottom', 'margin-left']],
    ['mt-2', 'margin-top: 0.5rem', ['margin-top', 'margin-bottom']],
    ['mt-4', 'margin-top: 1rem', ['margin-top', 'margin-bottom']],
    ['mb-2', 'margin-bottom: 0.5rem', ['margin-top', 'margin-bottom']],
    ['mb-4', 'margin-bottom: 1rem', ['margin-top', 'margin-bottom']],
    ['transition-colors', 'transition: background-color 0.15s ease, color 0.15s ease, border-color 0.15s ease', ['transition-property', 'transition-duration', 'transition-timing-function']],
];

test('each utility class gives the look of its declarations, read from the tokens', (t) => {
    const style = Object.entries(OWN).map(([name, value]) => `${name}: ${value}`).join('; ');
    // Margins are compared on an element inside a block, where "m-0" differs from a
    // paragraph's own margins.
    withElement(`<div style="${style}; width: 200px"><p id="ours"></p><p id="written"></p></div>`, null, (holder) => {
        const ours = holder.querySelector('#ours');
        const written = holder.querySelector('#written');
        for (const [classes, declarations, properties] of LOOKS) {
            ours.className = classes;
            written.setAttribute('style', declarations);
            const got = properties.map((name) => getComputedStyle(ours).getPropertyValue(name));
            const want = properties.map((name) => getComputedStyle(written).getPropertyValue(name));
            t.deepEq(got, want, `${classes} (${properties.join(', ')})`);
        }
    });
});

test('the disabled classes act only on a disabled element', (t) => {
    withElement('<button class="disabled:opacity-50 disabled:pointer-events-none">b</button>', null, (holder) => {
        const button = holder.firstChild;
        const look = () => [getComputedStyle(button).opacity, getComputedStyle(button).pointerEvents];
        t.deepEq(look(), ['1', 'auto'], 'enabled');
        button.disabled = true;
        t.deepEq(look(), ['0.5', 'none'], 'disabled');
    });
});

test('the focus ring is a 2px solid outline in the ring colour, 2px off, while focus is shown', (t) => {
    withElement('<input class="focus-ring"><input>', 'dark', (holder) => {
        const [ringed, plain] = holder.querySelectorAll('input');
        const outline = (element) => {
            const style = getComputedStyle(element);
            return [style.outlineStyle, style.outlineWidth, style.outlineColor, style.outlineOffset];
        };
        t.eq(outline(ringed)[0], 'none', 'no outline without focus');
        ringed.focus();
        t.ok(ringed.matches(':focus-visible'), 'a text field focused from script shows its focus');
        t.deepEq(outline(ringed), ['solid', '2px', 'rgb(82, 82, 91)', '2px']);
        plain.focus();
        t.ok(outline(plain)[2] !== 'rgb(82, 82, 91)' || outline(plain)[3] !== '2px', 'an element without the class keeps its own outline');
    });
});
