// Runs in the platform's isolated script world of the top frame only. It is the one
// holder of the command channel: the page's own world and every frame lack it. Calls and
// answers cross between the worlds as JSON text in DOM events on the document.
(() => {
  const channel = window.webkit.messageHandlers.kestro;
  // Tells the platform that a new document began, so it can tell a load apart from a
  // javascript: address whose result took the page's place. document.open() runs this
  // script again on the same document, which is no new one.
  if (window.__kestroDocument !== document) {
    window.webkit.messageHandlers['kestro-document'].postMessage(null);
    Object.defineProperty(window, '__kestroDocument', { value: document, writable: true });
  }
  // The call's text starts with its id (the core script writes it first), so a large
  // call is never parsed here. Answers go back as "<id> <kind><text>": kind 1 for a JSON
  // text, 2 for a byte list (the text is its length; its pieces come in "kestro:bytes"
  // events), 0 for a failure text.
  document.addEventListener('kestro:call', (event) => {
    if (typeof event.detail !== 'string') return;
    const match = /^\{"id":(\d+),/.exec(event.detail.slice(0, 32));
    if (!match) return;
    const answer = (kind, text) =>
      document.dispatchEvent(new CustomEvent('kestro:answer', { detail: match[1] + ' ' + kind + text }));
    // The platform answers a JSON text, {bytes: length} for a byte list, or {failure: text}
    // when the call failed.
    channel.postMessage(event.detail).then(
      (value) => {
        if (typeof value === 'string') answer(1, value);
        else if (typeof value.bytes === 'number') answer(2, value.bytes);
        else answer(0, String(value.failure));
      },
      (error) => answer(0, error && error.message !== undefined ? error.message : String(error)));
  });
  // Byte lists cross beside their calls and answers, in pieces of base64 text: the core
  // script's pieces go ahead of its call, the platform's ahead of its answer.
  const pieces = window.webkit.messageHandlers['kestro-bytes'];
  document.addEventListener('kestro:bytes-out', (event) => {
    if (typeof event.detail === 'string') pieces.postMessage(event.detail);
  });
  Object.defineProperty(window, '__kestroBytes', {
    value: (piece) => document.dispatchEvent(new CustomEvent('kestro:bytes', { detail: piece })),
  });
  Object.defineProperty(window, '__kestroDeliver', {
    value: (text) => document.dispatchEvent(new CustomEvent('kestro:event', { detail: text })),
  });
})();
