// The names of this build's files (content-hashed), which the site's build writes into the page.
export const files = JSON.parse(document.getElementById('volkarin-files').textContent);
