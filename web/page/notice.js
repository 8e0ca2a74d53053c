// The one line the page shows in place of the game (the game ended, open in another tab, could
// not start), with a button to start again where that helps.
const $ = (id) => document.getElementById(id);
$('again').addEventListener('click', () => location.reload());

export function showNotice(text, again) {
  $('notice').textContent = text;
  $('notice').hidden = false;
  $('again').hidden = !again;
}
