// The one line the page shows in place of the game (the game ended, open in another tab, could
// not start), with a button to start again where that helps.
const noticePart = (id) => document.getElementById(id);
noticePart('again').addEventListener('click', () => location.reload());

export function showNotice(text, again, label = 'もう一度あそぶ') {
  noticePart('notice').textContent = text;
  noticePart('notice').hidden = false;
  noticePart('again').textContent = label;
  noticePart('again').hidden = !again;
}
