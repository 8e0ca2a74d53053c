// The test build's probe: the site the tests make (make_site.py --test) takes this in place of
// ../probe.js. What tests and the benchmark read (window.volkarin): the paints, cues and input the
// page saw, and the few promises and views the other parts of the page put there.
const api = {audioLog: [], paintLog: [], inputLog: [], lastContestPage: null};
window.volkarin = api;

export function log(name, entry) {
  const list = api[name];
  list.push(entry);
  if (list.length > 1000) list.splice(0, list.length - 1000);
}

export function expose(name, value) {
  api[name] = value;
}
