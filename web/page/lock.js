// One game per browser: the tab that holds the lock plays, any other says the game is open
// elsewhere.
const LOCK = 'volkarin-game';
let release = () => {};

function holdWebLock() {
  return new Promise((resolve) => {
    navigator.locks.request(LOCK, {ifAvailable: true}, (lock) => {
      if (!lock) { resolve(false); return undefined; }
      resolve(true);
      // Held until the game ends or the tab goes.
      return new Promise((done) => { release = done; });
    }).catch(() => resolve(true));
  });
}

// A page that is not a secure context (plain http on a school's address) has no Web Locks: the
// tabs ask each other over a BroadcastChannel, and a lease in localStorage settles two tabs that
// start at the same moment.
function holdLease() {
  const me = `${Date.now()}-${Math.random()}`;
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(LOCK) : null;
  const readLease = () => { try { return JSON.parse(localStorage.getItem(LOCK) || 'null'); } catch (_) { return null; } };
  const writeLease = () => { try { localStorage.setItem(LOCK, JSON.stringify({id: me, at: Date.now()})); } catch (_) { /* no storage */ } };
  let holding = false;
  return new Promise((resolve) => {
    let answered = false;
    if (channel) {
      channel.onmessage = (e) => {
        if (e.data && e.data.ask && holding) channel.postMessage({held: true});
        if (e.data && e.data.held) answered = true;
      };
      channel.postMessage({ask: true});
    }
    setTimeout(() => {
      if (answered) { resolve(false); return; }
      const lease = readLease();
      // A lease renewed within the last seconds belongs to a tab that lives (but did not answer:
      // a frozen background tab) or to one starting now.
      if (lease && lease.id !== me && Date.now() - lease.at < 4000) { resolve(false); return; }
      writeLease();
      setTimeout(() => {
        const now = readLease();
        if (answered || (now && now.id !== me)) { resolve(false); return; }
        holding = true;
        const beat = setInterval(writeLease, 1000);
        const drop = () => {
          clearInterval(beat);
          holding = false;
          const lease2 = readLease();
          if (lease2 && lease2.id === me) { try { localStorage.removeItem(LOCK); } catch (_) { /* gone */ } }
        };
        window.addEventListener('pagehide', drop);
        release = drop;
        resolve(true);
      }, 150);
    }, 300);
  });
}

// true when this tab now holds the game.
export function takeLock() {
  return navigator.locks && navigator.locks.request ? holdWebLock() : holdLease();
}

export function releaseLock() {
  release();
}
