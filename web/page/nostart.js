// A classic script, the page's last element, run as the page is read and so before its module
// runs: where the page's own modules do not arrive, or do not compile, none of them runs to say
// so, and this says it for them in the page's own words. Inside the page, at its end
// (make_site.py puts it there, the contest server allows it by its hash): no request of its own
// holds up the page's script.
'use strict';
(() => {
  const main = document.querySelector('script[type="module"]');
  const noStart = () => {
    if (window.volkarinPage) return;
    window.volkarinPage = null;  // main.js, arriving after all, then leaves the game alone
    document.getElementById('stage').hidden = true;
    const notice = document.getElementById('notice');
    notice.textContent = 'VOLKARIN をよみこめませんでした。ネットワークをたしかめて、もう一度ためしてください。';
    notice.hidden = false;
    const again = document.getElementById('again');
    again.textContent = 'もう一度';
    again.addEventListener('click', () => location.reload());
    again.hidden = false;
  };
  // A module of the page that did not arrive: the error of the page's script element.
  if (main) main.addEventListener('error', noStart);
  // One that arrived but does not compile: an error of the page with no element.
  window.addEventListener('error', (e) => { if (!(e.target instanceof Element)) noStart(); });
  // One that never ends arriving: the modules are small, the game's big downloads start only
  // once they all run.
  setTimeout(noStart, 30000);
})();
