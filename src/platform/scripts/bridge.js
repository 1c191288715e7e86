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
  // call is never parsed here. Answers go back as "<id> <1|0><json or failure text>".
  document.addEventListener('kestro:call', (event) => {
    if (typeof event.detail !== 'string') return;
    const match = /^\{"id":(\d+),/.exec(event.detail.slice(0, 32));
    if (!match) return;
    const answer = (ok, text) =>
      document.dispatchEvent(new CustomEvent('kestro:answer', { detail: match[1] + (ok ? ' 1' : ' 0') + text }));
    // The platform answers a JSON text, or {failure: text} when the call failed.
    channel.postMessage(event.detail).then(
      (value) => (typeof value === 'string' ? answer(true, value) : answer(false, String(value.failure))),
      (error) => answer(false, error && error.message !== undefined ? error.message : String(error)));
  });
  Object.defineProperty(window, '__kestroDeliver', {
    value: (text) => document.dispatchEvent(new CustomEvent('kestro:event', { detail: text })),
  });
})();
