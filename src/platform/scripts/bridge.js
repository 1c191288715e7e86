// Runs in the platform's isolated script world of the top frame only. It is the one
// holder of the command channel: the page's own world and every frame lack it. Calls and
// answers cross between the worlds as JSON text in DOM events on the document.
(() => {
  const channel = window.webkit.messageHandlers.kestro;
  document.addEventListener('kestro:call', (event) => {
    if (typeof event.detail !== 'string') return;
    let id;
    try {
      id = JSON.parse(event.detail).id;
    } catch (_) {
      return;
    }
    const answer = (fields) =>
      document.dispatchEvent(new CustomEvent('kestro:answer', { detail: JSON.stringify({ id, ...fields }) }));
    channel.postMessage(event.detail).then(
      (json) => answer({ ok: true, json }),
      (error) => answer({ ok: false, error: error && error.message !== undefined ? error.message : String(error) }));
  });
  Object.defineProperty(window, '__kestroDeliver', {
    value: (text) => document.dispatchEvent(new CustomEvent('kestro:event', { detail: text })),
  });
})();
