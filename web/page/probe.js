// What tests and the benchmark read. The shipped page keeps no logs and shows scripts nothing: the
// tests' site has its own form of this module (test/probe.js), with window.volkarin.
export function log(name, entry) {}

export function expose(name, value) {}
