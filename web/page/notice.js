// The one line the page shows in place of the game (the game ended, open in another tab, could
// not start), with a button to start again where that helps.
const noticePart = (id) => document.getElementById(id);
noticePart('again').addEventListener('click', () => location.reload());

export function showNotice(text, again) {
  noticePart('notice').textContent = text;
  noticePart('notice').hidden = false;
  noticePart('again').hidden = !again;
}
