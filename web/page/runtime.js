// The game's module once it is made: the parts of the page that ask it something (the scale, a
// name's length in CP932) read it here. null until the module runs.
export let runtime = null;

export function setRuntime(module) {
  runtime = module;
}
