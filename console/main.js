// The site console: every station under corvanta/v1/<site>/ on one page,
// from the broker that serves it. store.js knows the site, render.js draws
// it, connection.js speaks to the broker, alert.js sounds; this wires them.
import { SiteStore, ROOT } from '#store';
import { Page } from '#render';
import { commandBlock } from '#view';
import { Commands, Link } from '#connection';
import { Alert } from '#alert';

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const siteFilter = params.get('site') || '+';
const store = new SiteStore();
const lastCommand = new Map();  // station -> {text, kind}
let frameAsked = false;
let link = null;
let commands = null;
let drawAll = true;

function say(text, bad) {
  const line = $('connection');
  line.textContent = text;
  line.classList.toggle('bad', !!bad);
}

const page = {
  filter: { station: '', state: 'all' },
  chosen: null,
  chosenMoved: false,
  lastCommand,
  send: (key, command, row, button) => commands.send(key, command, row, button),
  choose(key, unit) {
    const before = page.chosen;
    page.chosen = { key, unit };
    for (const c of [before, page.chosen]) {
      const s = c && store.stations.get(c.key);
      if (s) {
        s.dirtyUnits.add(c.unit);
        store.changes.stations.add(c.key);
      }
    }
    page.chosenMoved = true;
    ask();
  },
  blocked(s, command) {
    const why = commandBlock(store, s);
    if (why) return why;
    return commands && commands.isRefused(s.key, command) ? `not allowed for ${(link && link.user) || 'a page without a login'}` : '';
  },
};
const view = new Page(store, page);
const alert = new Alert(store, document.title);

function ask() {
  if (frameAsked) return;
  frameAsked = true;
  requestAnimationFrame(render);
}

function render() {
  frameAsked = false;
  view.draw(store.takeChanges(), drawAll);
  drawAll = false;
  alert.update();
}

function redrawAll() {
  drawAll = true;
  ask();
}

function show(key, what, result, kind) {
  const line = `${what}: ${result}`;
  lastCommand.set(key, { text: line, kind });
  if (store.stations.has(key)) store.changes.stations.add(key);
  const shown = $('command-outcome');
  shown.textContent = line;
  shown.className = `outcome-${kind}`;
  redrawAll();  // a refusal changes what every button of its kind says
}

function askLogin(why, bad) {
  $('login').hidden = false;
  $('login-why').textContent = why;
  $('login-why').classList.toggle('bad', bad);
  if (!$('login-user').value) $('login-user').value = Link.rememberedUser();
}

if (typeof mqtt === 'undefined') {
  $('unavailable').hidden = false;
  say('Not connected', true);
} else {
  link = new Link(mqtt, `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/mqtt`, location.host, {
    topics: `${ROOT}${siteFilter}/+/#`,
    say,
    askLogin,
    connected() {
      $('login').hidden = true;
      // A broker that lets anyone read still lets an operator log in to act.
      $('login-open').hidden = !!link.login;
      store.connected();
      redrawAll();
    },
    lost() {
      commands.failAll();
      store.disconnected(Date.now());
      redrawAll();
    },
    message(topic, bytes, packet) {
      if (topic.endsWith('/cmd/result')) {
        try {
          const parts = topic.slice(ROOT.length).split('/');
          commands.result(`${parts[0]}/${parts[1]}`, JSON.parse(new TextDecoder().decode(bytes)));
        } catch (e) { /* the store counts it */ }
      }
      try {
        store.receive(topic, bytes, Date.now(), !!(packet && packet.retain));
      } catch (e) {
        store.bad(topic);
      }
      ask();
    },
  });
  commands = new Commands(link, ROOT, show);
  $('login').addEventListener('submit', (event) => {
    event.preventDefault();
    const password = $('login-password').value;
    $('login-password').value = '';
    commands.loggedIn();
    link.logIn($('login-user').value, password);
  });
  $('login-open').addEventListener('click', () => {
    $('login-open').hidden = true;
    askLogin('Log in with your user name and password for this site\'s broker.', false);
  });
  for (const [id, name] of [['filter-station', 'station'], ['filter-state', 'state']]) {
    $(id).addEventListener('change', () => {
      page.filter[name] = $(id).value;
      redrawAll();
    });
  }
  link.connect();
}
