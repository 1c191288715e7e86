// The dialog plugin's member of the global script interface.
(() => {
  const k = window.__KESTRO__;
  if (!k) return;
  k.dialog = Object.freeze({
    open: (options = {}) => k.invoke('dialog|open', { options }),
  });
})();
