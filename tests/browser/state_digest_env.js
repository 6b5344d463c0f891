// The node build of state_digest takes its VUMO_* settings from node's environment, as the
// native program takes them from its own (Emscripten's program sees only its own ENV).
// Written for Emscripten's JavaScript optimiser: no destructuring.
// Depends on: node's process.env. Owns: no globals.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  Object.keys(process.env).forEach(function (name) {
    if (name.indexOf('VUMO_') === 0) ENV[name] = process.env[name];
  });
});
