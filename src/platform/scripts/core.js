// The platform's global script interface for application pages (main world).
(() => {
  if (window.__KESTRO__) return;
  const pending = new Map();
  const listeners = new Map();  // event name -> Map(id -> handler)
  let nextCall = 1;
  let nextListener = 1;

  // "<id> <1|0><json or failure text>", from the bridge.
  document.addEventListener('kestro:answer', (event) => {
    if (typeof event.detail !== 'string') return;
    const space = event.detail.indexOf(' ');
    const id = Number(event.detail.slice(0, space));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const text = event.detail.slice(space + 2);
    if (event.detail[space + 1] === '1') {
      let value;
      try {
        value = JSON.parse(text);
      } catch (error) {
        call.reject(String(error));
        return;
      }
      call.resolve(value);
    } else {
      call.reject(text);
    }
  });

  document.addEventListener('kestro:event', (event) => {
    if (typeof event.detail !== 'string') return;
    const { event: name, payload } = JSON.parse(event.detail);
    const handlers = listeners.get(name);
    if (!handlers) return;
    for (const handler of [...handlers.values()]) {
      try {
        handler({ event: name, payload });
      } catch (error) {
        console.error(error);
      }
    }
  });

  // Failures reach the caller as the plain failure text, never an Error object.
  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      let detail;
      try {
        detail = JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (error) {
        reject(String(error));
        return;
      }
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent('kestro:call', { detail }));
    });
  }

  const event = {
    async listen(name, handler) {
      if (typeof handler !== 'function') throw 'listen expects a function';
      await invoke('event|listen', { event: name });
      const id = nextListener++;
      if (!listeners.has(name)) listeners.set(name, new Map());
      listeners.get(name).set(id, handler);
      return () => {
        const handlers = listeners.get(name);
        if (handlers) handlers.delete(id);
        invoke('event|unlisten', { event: name, id }).catch(() => {});
      };
    },
    emit(name, payload = null) {
      return invoke('event|emit', { event: name, payload: payload === undefined ? null : payload });
    },
  };

  const currentWindow = Object.freeze({
    label: 'main',
    minimize: () => invoke('window|minimize'),
    toggleMaximize: () => invoke('window|toggle_maximize'),
    isMaximized: () => invoke('window|is_maximized'),
    close: () => invoke('window|close'),
    startDragging: () => invoke('window|start_dragging'),
  });

  // The drag region: a press of the primary button on the marked element itself.
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute('data-kestro-drag-region')) return;
    e.preventDefault();
    if (e.detail === 2) {
      invoke('window|toggle_maximize').catch(() => {});
    } else {
      invoke('window|start_dragging').catch(() => {});
    }
  });

  Object.defineProperty(window, '__KESTRO__', {
    value: {
      invoke,
      event,
      window: Object.freeze({ getCurrent: () => currentWindow }),
    },
    enumerable: true,
  });
})();
