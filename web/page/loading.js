// Until the game's first picture the page shows the stage's frame and how much of the game has
// come (index.html draws both from the first paint); the bar goes with the first picture.
const frame = document.getElementById('loading');
const bar = document.getElementById('loading-bar');

export function showProgress(received, expected) {
  bar.max = expected;
  bar.value = Math.min(received, expected);
}

export function hideLoading() {
  if (!frame.hidden) frame.hidden = true;
}
