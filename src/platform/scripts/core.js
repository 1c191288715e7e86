// The platform's global script interface for application pages (main world).
(() => {
  if (window.__KESTRO__) return;
  const pending = new Map();
  const listeners = new Map();  // event name -> Map(id -> handler)
  let nextCall = 1;
  let nextListener = 1;

  // Byte arrays cross the channel beside their calls and answers, in pieces of base64
  // text: in JSON every byte would be a number of up to four characters and a value of its
  // own, and one large text would cross whole, at two bytes a character.
  const PIECE = 3 * 64 * 1024;  // bytes; the platform's pieces are as large
  const toBase64 = Uint8Array.prototype.toBase64 ? (bytes) => bytes.toBase64() : (bytes) => {
    const parts = [];
    for (let i = 0; i < bytes.length; i += 0x3000) {
      parts.push(btoa(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x3000))));
    }
    return parts.join('');
  };
  const fromBase64 = Uint8Array.fromBase64 ? (text) => Uint8Array.fromBase64(text) : (text) => {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };

  // Sends a call: the pieces of its Uint8Array arguments ("<id> <index> <length> <base64>"),
  // then its text, id first, where each such argument holds its length and is named in
  // `bytes`.
  function send(id, cmd, args) {
    const call = { id, cmd: String(cmd), args: args === undefined ? {} : args };
    const lists = [];
    if (args !== null && typeof args === 'object' && !Array.isArray(args)) {
      for (const key of Object.keys(args)) {
        const value = args[key];
        if (!(value instanceof Uint8Array)) continue;
        if (lists.length === 0) {
          call.args = { ...args };
          call.bytes = [];
        }
        call.args[key] = value.length;
        call.bytes.push(key);
        lists.push(value);
      }
    }
    const text = JSON.stringify(call);
    lists.forEach((bytes, index) => {
      for (let at = 0; at < bytes.length; at += PIECE) {
        const detail = id + ' ' + index + ' ' + bytes.length + ' ' + toBase64(bytes.subarray(at, at + PIECE));
        document.dispatchEvent(new CustomEvent('kestro:bytes-out', { detail }));
      }
    });
    document.dispatchEvent(new CustomEvent('kestro:call', { detail: text }));
  }

  // A call that the platform answered with a byte list is done once every piece has come:
  // it gets the array of numbers that the list's JSON text would give.
  function finishBytes(id, call) {
    if (call.length === undefined || call.filled !== call.length) return;
    pending.delete(id);
    call.resolve(call.list || []);
  }

  // Decodes a piece's text into a typed array of at least PIECE bytes; the bytes it holds.
  const decodePiece = Uint8Array.prototype.setFromBase64
    ? (text, into) => into.subarray(0, into.setFromBase64(text).written)
    : (text) => fromBase64(text);
  let pieceBytes = null;

  // "<id> <length> <offset> <base64>": one piece of a byte-list answer, which goes straight
  // into the array of numbers.
  document.addEventListener('kestro:bytes', (event) => {
    if (typeof event.detail !== 'string') return;
    const [id, length, offset] = event.detail.split(' ', 3).map(Number);
    const call = pending.get(id);
    if (!call) return;
    if (!call.list) {
      call.list = new Array(length);
      call.filled = 0;
    }
    pieceBytes = pieceBytes || new Uint8Array(PIECE);
    const bytes = decodePiece(event.detail.slice(event.detail.lastIndexOf(' ') + 1), pieceBytes);
    for (let i = 0; i < bytes.length; i++) call.list[offset + i] = bytes[i];
    call.filled += bytes.length;
    finishBytes(id, call);
  });

  // "<id> <kind><text>", from the bridge: kind 1 a JSON text, 2 a byte list's length, 0 a
  // failure text.
  document.addEventListener('kestro:answer', (event) => {
    if (typeof event.detail !== 'string') return;
    const space = event.detail.indexOf(' ');
    const id = Number(event.detail.slice(0, space));
    const call = pending.get(id);
    if (!call) return;
    const kind = event.detail[space + 1];
    const text = event.detail.slice(space + 2);
    if (kind === '2') {
      call.length = Number(text);
      if (call.filled === undefined) call.filled = 0;
      finishBytes(id, call);
      return;
    }
    pending.delete(id);
    if (kind !== '1') {
      call.reject(text);
      return;
    }
    let value;
    try {
      value = JSON.parse(text);
    } catch (error) {
      call.reject(String(error));
      return;
    }
    call.resolve(value);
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
      pending.set(id, { resolve, reject });
      try {
        send(id, cmd, args);
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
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
