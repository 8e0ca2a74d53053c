// Pages in a new tab: the contest page and the home page. A browser lets a page open a tab only
// inside the player's own click, so the tab is opened there, empty, and filled once the game
// knows what goes in it.
import {files} from './files.js';
import {expose} from './probe.js';

let pendingTab = null;

export function openTabNow() {
  if (pendingTab && !pendingTab.closed) return;
  try { pendingTab = window.open('', '_blank'); } catch (_) { pendingTab = null; }
}

function showInTab(url) {
  let tab = pendingTab;
  pendingTab = null;
  if (tab && !tab.closed) {
    tab.location.href = url;
    return true;
  }
  tab = window.open(url, '_blank');
  return !!tab;
}

export function closeUnusedTab() {
  if (pendingTab && !pendingTab.closed) pendingTab.close();
  pendingTab = null;
}

export function openPage(bytes) {
  expose('lastContestPage', bytes);
  const url = URL.createObjectURL(new Blob([bytes], {type: 'text/html; charset=Shift_JIS'}));
  setTimeout(() => URL.revokeObjectURL(url), 120000);
  return showInTab(url);
}

export function openSiteFile(name) {
  return files[name] ? showInTab(files[name]) : false;
}
