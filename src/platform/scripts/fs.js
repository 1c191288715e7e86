// The file-system plugin's member of the global script interface.
(() => {
  const k = window.__KESTRO__;
  if (!k) return;
  const call = (command) => (path, options = {}) => k.invoke('fs|' + command, { path, options });
  k.fs = Object.freeze({
    exists: call('exists'),
    mkdir: call('mkdir'),
    readDir: call('read_dir'),
    readFile: call('read_file'),
    readTextFile: call('read_text_file'),
    remove: call('remove'),
    stat: call('stat'),
    writeFile: (path, data, options = {}) => k.invoke('fs|write_file', { path, data: Array.from(data), options }),
    writeTextFile: (path, data, options = {}) => k.invoke('fs|write_text_file', { path, data: String(data), options }),
  });
})();
