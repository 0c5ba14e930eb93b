// The site console: every station under corvanta/v1/<site>/ on one page, from
// the broker that serves it. Everything it shows comes from the stations'
// retained topics and their stream; nothing from a payload is ever taken as
// HTML (textContent only). The page's own state is bounded: the last 20,000
// lines of the whole site, 4 Mi characters of them at most, and at most 500 of
// them per unit; 500 events; at most 1,000 stations, and per station one entry
// per unit and per alarm row a station can have.
'use strict';

(() => {
  const ROOT = 'corvanta/v1/';
  const MAX_LINES = 500;         // a unit's own
  const MAX_SITE_LINES = 20000;  // all units together: about 2 MiB of text
  const MAX_SITE_CHARS = 4 * 1024 * 1024;  // and a few lines of 64 KiB cannot make it more than 8 MiB
  const MAX_EVENTS = 500;
  const ANSWER_MS = 5000;
  const FIRST_BACKOFF_MS = 1000;
  const LONGEST_BACKOFF_MS = 30000;
  const MAX_PAYLOAD = 64 * 1024;
  const MAX_STATIONS = 1000;
  const ROW_NAME = /^(\d\d|\d\d-silent|line-silent|line-lost)$/;
  const ROW_STATES = {
    'active-unacknowledged': 'Active, not acknowledged',
    'active-acknowledged': 'Active, acknowledged',
    'returned-unacknowledged': 'Returned, not acknowledged',
  };
  // The condition rule of the status window: in alarm is blue whatever the
  // unit answers, silent is red, otherwise the last answer's colour.
  const CONDITIONS = {
    alarm: { mark: '▲ alarm', words: 'in alarm' },
    silent: { mark: '✕ silent', words: 'does not answer' },
    red: { mark: '✕ none', words: 'no answer yet' },
    green: { mark: '● text', words: 'answered with text' },
    yellow: { mark: '○ idle', words: 'answered, nothing to report' },
    blue: { mark: '▲ alarm', words: 'in alarm' },
    unknown: { mark: '– –', words: 'not heard of' },
  };

  const params = new URLSearchParams(location.search);
  const siteFilter = params.get('site') || '+';
  const $ = (id) => document.getElementById(id);

  const stations = new Map();  // "site/station" -> station
  const events = [];
  const pending = new Map();   // command id -> {key, what, timer}
  // The lines kept, site-wide, in the order they came: each entry is the
  // store of the unit that had that line. A ring of MAX_SITE_LINES entries.
  const lineOrder = new Array(MAX_SITE_LINES);
  let lineOldest = 0;
  let lineCount = 0;
  let lineChars = 0;  // of the lines kept
  const decoder = new TextDecoder('utf-8', { fatal: true });
  const dirtyStations = new Set();
  let alarmsDirty = false;
  let newEvents = [];
  let linesDirty = false;
  // What the list of lines shows: the chosen unit's store and its lines
  // numbered first..end-1 (a store numbers its lines from 0 as they come).
  let drawnLines = null;
  let chosen = null;           // {key, unit}
  let malformed = 0;
  let malformedFirst = '';
  let client = null;
  let backoff = FIRST_BACKOFF_MS;
  let retryTimer = null;
  let frameAsked = false;
  let commandCount = 0;
  let user = '';

  function el(tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (className) node.className = className;
    return node;
  }

  function say(text, bad) {
    const line = $('connection');
    line.textContent = text;
    line.classList.toggle('bad', !!bad);
  }

  function badPayload(topic) {
    malformed += 1;
    if (!malformedFirst) malformedFirst = topic;
    const line = $('malformed');
    line.hidden = false;
    line.textContent = `${malformed} malformed message${malformed === 1 ? '' : 's'} ignored (the first on ${malformedFirst})`;
  }

  function station(key) {
    let s = stations.get(key);
    if (!s) {
      s = {
        key, online: null, since: '', port: '', range: '00-31', summary: null,
        units: new Map(), alarms: new Map(), lines: new Map(), lastCommand: null, dom: null,
        // What the next frame redraws of its grid: these units, or all of them.
        dirtyUnits: new Set(), allUnits: true,
      };
      stations.set(key, s);
    }
    return s;
  }

  function text(value) { return typeof value === 'string' ? value : ''; }
  function isObject(value) { return value !== null && typeof value === 'object' && !Array.isArray(value); }
  function isUnit(value) { return Number.isInteger(value) && value >= 0 && value <= 63; }
  function timeText(value) {
    if (typeof value !== 'string' || value === '') return '';
    return value.replace('T', ' ').replace(/([+-]\d\d:\d\d|Z)$/, '');
  }

  function unitChanged(key, unit) {
    const s = stations.get(key);
    if (s) s.dirtyUnits.add(unit);
    dirtyStations.add(key);
  }

  function gridChanged(key) {
    const s = stations.get(key);
    if (s) s.allUnits = true;
    dirtyStations.add(key);
  }

  // Writes only what differs: a write of the same value still costs the
  // browser a style or layout pass over what it touches.
  function setText(node, value) {
    if (node.textContent !== value) node.textContent = value;
  }

  function setClass(node, value) {
    if (node.className !== value) node.className = value;
  }

  function ask() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(render);
  }

  // ---- What comes from the broker ----

  function onMessage(topic, bytes, packet) {
    if (!topic.startsWith(ROOT)) return;
    const parts = topic.slice(ROOT.length).split('/');
    if (parts.length < 3) return;
    const key = `${parts[0]}/${parts[1]}`;
    const rest = parts.slice(2).join('/');
    if (!stations.has(key) && stations.size >= MAX_STATIONS) {
      badPayload(topic);
      return;
    }
    if (rest.startsWith('cmd/') && rest !== 'cmd/result') return;
    if (bytes.length === 0) {
      // A retained topic cleared: a row that went, a unit of an earlier run.
      cleared(key, rest);
      return;
    }
    let value;
    try {
      if (bytes.length > MAX_PAYLOAD) throw new Error('too long');
      value = JSON.parse(decoder.decode(bytes));
      if (!isObject(value)) throw new Error('not an object');
    } catch (e) {
      badPayload(topic);
      return;
    }
    let ok = true;
    if (rest === 'status') ok = onStatus(key, value, packet);
    else if (rest === 'summary') ok = onSummary(key, value);
    else if (/^unit\/\d\d\/state$/.test(rest)) ok = onUnitState(key, Number(parts[3]), value);
    else if (/^unit\/\d\d\/line$/.test(rest)) ok = onLine(key, Number(parts[3]), value);
    else if (rest.startsWith('alarm/')) ok = parts.length === 4 && ROW_NAME.test(parts[3]) && onAlarm(key, parts[3], value);
    else if (rest === 'event') ok = onEvent(key, value);
    else if (rest === 'cmd/result') ok = onResult(key, value);
    if (!ok) badPayload(topic);
  }

  function cleared(key, rest) {
    const s = stations.get(key);
    if (!s) return;
    if (rest.startsWith('alarm/')) {
      if (s.alarms.delete(rest.slice(6))) alarmsDirty = true;
    } else if (/^unit\/\d\d\/state$/.test(rest)) {
      s.units.delete(Number(rest.slice(5, 7)));
      unitChanged(key, Number(rest.slice(5, 7)));
    } else if (rest === 'status') {
      s.online = null;
      gridChanged(key);
    }
    dirtyStations.add(key);
    ask();
  }

  function onStatus(key, v) {
    if (typeof v.online !== 'boolean') return false;
    const s = station(key);
    if (v.online) {
      s.online = true;
      s.since = text(v.since);
      s.port = text(v.port);
      s.range = v.range === '00-63' ? '00-63' : '00-31';
    } else {
      // The last will carries no time: the page says when it heard of it.
      if (s.online !== false) s.since = s.online === null ? '' : new Date().toLocaleString();
      s.online = false;
    }
    gridChanged(key);
    alarmsDirty = true;
    ask();
    return true;
  }

  function onSummary(key, v) {
    const counts = ['active', 'toAcknowledge', 'silent'];
    if (!counts.every((name) => Number.isInteger(v[name]) && v[name] >= 0)) return false;
    if (typeof v.polling !== 'boolean') return false;
    station(key).summary = { active: v.active, toAcknowledge: v.toAcknowledge, silent: v.silent, polling: v.polling };
    dirtyStations.add(key);
    ask();
    return true;
  }

  function onUnitState(key, unit, v) {
    if (!isUnit(unit) || v.unit !== unit || typeof v.indicator !== 'string' || !(v.indicator in CONDITIONS)) return false;
    station(key).units.set(unit, {
      indicator: v.indicator,
      silent: v.silent === true,
      alarm: v.alarm === true,
      name: text(v.name),
      lastAnswer: text(v.lastAnswer),
    });
    unitChanged(key, unit);
    ask();
    return true;
  }

  function onLine(key, unit, v) {
    if (!isUnit(unit) || typeof v.text !== 'string') return false;
    const s = station(key);
    let kept = s.lines.get(unit);
    if (!kept) s.lines.set(unit, (kept = { lines: [], queued: 0, total: 0 }));
    const line = `${timeText(v.time)} ${v.text}`;  // one string a line
    while (lineCount === MAX_SITE_LINES || (lineCount > 0 && lineChars + line.length > MAX_SITE_CHARS)) dropOldestLine();
    kept.lines.push(line);
    kept.total += 1;
    lineChars += line.length;
    if (kept.lines.length > MAX_LINES) lineChars -= kept.lines.shift().length;
    lineOrder[(lineOldest + lineCount) % MAX_SITE_LINES] = kept;
    lineCount += 1;
    kept.queued += 1;
    if (isChosen(key, unit)) {
      linesDirty = true;
      ask();
    }
    return true;
  }

  // A unit's store has `queued` entries in the ring, for its last `queued`
  // lines; it keeps the newest `lines.length` of them, at most 500. So when
  // its oldest entry leaves the ring, its oldest kept line goes with it,
  // unless its own bound let that line go already.
  function dropOldestLine() {
    const oldest = lineOrder[lineOldest];
    lineOrder[lineOldest] = undefined;
    lineOldest = (lineOldest + 1) % MAX_SITE_LINES;
    lineCount -= 1;
    if (oldest.queued === oldest.lines.length) {
      lineChars -= oldest.lines.shift().length;
      if (oldest === chosenLines()) {
        linesDirty = true;
        ask();
      }
    }
    oldest.queued -= 1;
  }

  function isChosen(key, unit) { return chosen !== null && chosen.key === key && chosen.unit === unit; }

  function chosenLines() {
    const s = chosen && stations.get(chosen.key);
    return (s && s.lines.get(chosen.unit)) || null;
  }

  function onAlarm(key, row, v) {
    if (typeof v.row !== 'string' || v.row !== row || !(v.state in ROW_STATES)) return false;
    if (v.unit !== null && !isUnit(v.unit)) return false;
    station(key).alarms.set(row, {
      row,
      unit: v.unit,
      state: v.state,
      since: text(v.since),
      count: Number.isInteger(v.count) ? v.count : 1,
      text: text(v.text),
      name: text(v.name),
      acknowledgedBy: text(v.acknowledgedBy),
    });
    alarmsDirty = true;
    dirtyStations.add(key);
    ask();
    return true;
  }

  function onEvent(key, v) {
    if (typeof v.event !== 'string') return false;
    const entry = { key, time: text(v.time), event: v.event, unit: isUnit(v.unit) ? v.unit : null, text: text(v.text) };
    events.push(entry);
    if (events.length > MAX_EVENTS) events.splice(0, events.length - MAX_EVENTS);
    newEvents.push(entry);
    if (newEvents.length > MAX_EVENTS) newEvents.splice(0, newEvents.length - MAX_EVENTS);
    ask();
    return true;
  }

  function onResult(key, v) {
    if (typeof v.command !== 'string' || typeof v.ok !== 'boolean') return false;
    const id = text(v.id);
    const waiting = pending.get(id);
    if (!waiting || waiting.key !== key) return true;  // someone else's command
    clearTimeout(waiting.timer);
    pending.delete(id);
    outcome(waiting, v.ok ? 'carried out' : `refused: ${text(v.reason)}`, v.ok ? 'ok' : 'refused');
    return true;
  }

  // ---- Commands ----

  function send(key, command, row, button) {
    if (!client || !client.connected) {
      outcome({ key, what: describe(key, command, row), buttons: [] }, 'not sent: no broker', 'none');
      return;
    }
    commandCount += 1;
    const id = `${Date.now().toString(36)}-${commandCount}`;
    const payload = { by: user || 'console', id };
    if (command === 'ack') payload.row = row;
    // The button waits for the answer; the station answers each command once.
    const waiting = { key, what: describe(key, command, row), buttons: button ? [button] : [] };
    for (const b of waiting.buttons) b.disabled = true;
    waiting.timer = setTimeout(() => {
      pending.delete(id);
      outcome(waiting, `no answer within ${ANSWER_MS / 1000} s`, 'none');
    }, ANSWER_MS);
    pending.set(id, waiting);
    station(key).lastCommand = { text: `${waiting.what}: waiting for the station…`, kind: 'waiting' };
    dirtyStations.add(key);
    $('command-outcome').textContent = `${waiting.what}: waiting for the station…`;
    $('command-outcome').className = '';
    ask();
    client.publish(`${ROOT}${key}/cmd/${command}`, JSON.stringify(payload), { qos: 1, retain: false });
  }

  function describe(key, command, row) {
    if (command === 'ack') return `Acknowledge ${row} at ${key}`;
    if (command === 'ack-all') return `Acknowledge all at ${key}`;
    return `Silence at ${key}`;
  }

  function outcome(waiting, result, kind) {
    for (const b of waiting.buttons) b.disabled = false;
    const line = `${waiting.what}: ${result}`;
    const s = stations.get(waiting.key);
    if (s) {
      s.lastCommand = { text: line, kind };
      dirtyStations.add(waiting.key);
    }
    const shown = $('command-outcome');
    shown.textContent = line;
    shown.className = `outcome-${kind}`;
    ask();
  }

  // ---- Drawing, once per frame ----

  function render() {
    frameAsked = false;
    for (const key of dirtyStations) drawStation(stations.get(key));
    dirtyStations.clear();
    if ($('no-stations').hidden !== stations.size > 0) $('no-stations').hidden = stations.size > 0;
    if (alarmsDirty) drawAlarms();
    alarmsDirty = false;
    if (newEvents.length) drawEvents();
    if (linesDirty) drawLines();
    linesDirty = false;
  }

  function condition(u) {
    if (!u) return 'unknown';
    if (u.alarm) return 'alarm';
    if (u.silent) return 'silent';
    return u.indicator === 'blue' ? 'alarm' : u.indicator;
  }

  function stationDom(s) {
    if (s.dom) return s.dom;
    const row = el('tr');
    const cells = {};
    for (const name of ['name', 'state', 'since', 'port', 'range', 'active', 'toAcknowledge', 'silent', 'polling', 'commands', 'last']) {
      cells[name] = el('td');
      row.appendChild(cells[name]);
    }
    cells.name.textContent = s.key;
    const ackAll = el('button', 'Ack all');
    ackAll.type = 'button';
    ackAll.addEventListener('click', () => send(s.key, 'ack-all', undefined, ackAll));
    const silence = el('button', 'Silence');
    silence.type = 'button';
    silence.addEventListener('click', () => send(s.key, 'silence', undefined, silence));
    cells.commands.append(ackAll, silence);
    row.dataset.station = s.key;
    // Stations in the order of their names, whatever order they come in.
    const body = $('stations').tBodies[0];
    const after = [...body.rows].find((r) => r.dataset.station > s.key);
    body.insertBefore(row, after || null);

    const section = el('div', undefined, 'grid-station');
    section.dataset.station = s.key;
    const title = el('h3');
    const grid = el('div', undefined, 'grid');
    section.append(title, grid);
    const grids = $('grids');
    const next = [...grids.children].find((g) => g.dataset.station > s.key);
    grids.insertBefore(section, next || null);
    s.dom = { row, cells, section, title, grid, unitCells: [] };
    return s.dom;
  }

  function drawStation(s) {
    if (!s) return;
    const d = stationDom(s);
    const online = s.online === true;
    const stateText = s.online === null ? 'unknown' : online ? 'online' : 'offline';
    setText(d.cells.state, stateText);
    setClass(d.cells.state, `state-${stateText}`);
    d.row.classList.toggle('offline', !online);
    setText(d.cells.since, timeText(s.since) || s.since);
    setText(d.cells.port, s.port || '—');
    setText(d.cells.range, s.range);
    const sum = s.summary;
    setText(d.cells.active, sum ? String(sum.active) : '—');
    setText(d.cells.toAcknowledge, sum ? String(sum.toAcknowledge) : '—');
    setText(d.cells.silent, sum ? String(sum.silent) : '—');
    setText(d.cells.polling, sum ? (sum.polling ? 'yes' : 'no') : '—');
    setText(d.cells.last, s.lastCommand ? s.lastCommand.text : '');
    setClass(d.cells.last, s.lastCommand ? `outcome-${s.lastCommand.kind}` : '');

    setText(d.title, `${s.key} — ${online ? 'online' : s.online === false ? 'OFFLINE' : 'state unknown'}`);
    d.section.classList.toggle('offline', !online);
    const count = s.range === '00-63' ? 64 : 32;
    let highest = -1;
    for (const unit of s.units.keys()) highest = Math.max(highest, unit);
    const shown = Math.max(count, highest >= 32 ? 64 : 0);
    if (shown !== d.unitCells.length) s.allUnits = true;
    while (d.unitCells.length < shown) {
      const unit = d.unitCells.length;
      const cell = el('button', undefined, 'unit');
      cell.type = 'button';
      cell.dataset.unit = String(unit).padStart(2, '0');
      cell.append(el('span', cell.dataset.unit, 'number'), el('span', '', 'mark'));
      cell.addEventListener('click', () => choose(s.key, unit));
      d.grid.appendChild(cell);
      d.unitCells.push(cell);
    }
    while (d.unitCells.length > shown) d.unitCells.pop().remove();
    // Only the units that changed; a change of the station's own state redraws them all.
    const units = s.allUnits ? d.unitCells.keys() : s.dirtyUnits;
    for (const unit of units) if (unit < d.unitCells.length) drawUnit(s, d.unitCells[unit], unit, online);
    s.allUnits = false;
    s.dirtyUnits.clear();
  }

  function drawUnit(s, cell, unit, online) {
    const u = s.units.get(unit);
    const c = condition(u);
    const look = CONDITIONS[c];
    setClass(cell, `unit ${c}${isChosen(s.key, unit) ? ' chosen' : ''}`);
    setText(cell.lastChild, look.mark);
    if (cell.dataset.condition !== c) cell.dataset.condition = c;
    const number = String(unit).padStart(2, '0');
    let tip = `Unit ${number}${u && u.name ? ` ${u.name}` : ''}: ${look.words}`;
    if (u && u.alarm && u.indicator !== 'blue') tip += ` (its last answer: ${CONDITIONS[u.indicator].words})`;
    if (u && u.lastAnswer) tip += `; last answer ${timeText(u.lastAnswer)}`;
    if (!online) tip += '; the station is offline';
    if (cell.title !== tip) {
      cell.title = tip;
      cell.setAttribute('aria-label', tip);
    }
  }

  function unacknowledged(state) { return state !== 'active-acknowledged'; }

  function drawAlarms() {
    const rows = [];
    for (const s of stations.values()) for (const a of s.alarms.values()) rows.push({ s, a, at: Date.parse(a.since) || 0 });
    // As the Alarm Summary: the rows to acknowledge first, newest first; then the acknowledged, newest first.
    rows.sort((x, y) => (unacknowledged(y.a.state) - unacknowledged(x.a.state)) || (y.at - x.at) ||
      (x.s.key < y.s.key ? -1 : x.s.key > y.s.key ? 1 : 0) || (x.a.row < y.a.row ? -1 : 1));
    const body = el('tbody');
    for (const { s, a } of rows) {
      const tr = el('tr');
      tr.className = `${unacknowledged(a.state) ? 'unacknowledged' : 'acknowledged'}${a.state.startsWith('returned') ? ' returned' : ''}`;
      tr.dataset.station = s.key;
      tr.dataset.row = a.row;
      const offline = s.online === false;
      if (offline) tr.classList.add('offline');
      const unitName = a.name || (a.unit !== null && s.units.get(a.unit) ? s.units.get(a.unit).name : '');
      const values = [
        s.key,
        a.unit === null ? 'line' : String(a.unit).padStart(2, '0'),
        unitName,
        ROW_STATES[a.state] + (offline ? ' — station offline' : ''),
        timeText(a.since),
        String(a.count),
        a.text,
        a.acknowledgedBy,
      ];
      for (const value of values) tr.appendChild(el('td', value));
      const action = el('td');
      if (unacknowledged(a.state)) {
        const ack = el('button', 'Ack');
        ack.type = 'button';
        ack.addEventListener('click', () => send(s.key, 'ack', a.row, ack));
        action.appendChild(ack);
      }
      tr.appendChild(action);
      body.appendChild(tr);
    }
    $('alarms').replaceChild(body, $('alarms').tBodies[0]);
  }

  function drawEvents() {
    const list = $('events');
    const fragment = document.createDocumentFragment();
    for (const e of newEvents) {
      const unit = e.unit === null ? '' : ` ${String(e.unit).padStart(2, '0')}`;
      fragment.prepend(el('li', `${timeText(e.time)} ${e.key} ${e.event}${unit} ${e.text}`));
    }
    newEvents = [];
    list.prepend(fragment);
    while (list.children.length > MAX_EVENTS) list.lastChild.remove();
  }

  function choose(key, unit) {
    const before = chosen;
    chosen = { key, unit };
    if (before) unitChanged(before.key, before.unit);
    unitChanged(key, unit);
    linesDirty = true;
    ask();
  }

  function drawLines() {
    if (!chosen) return;
    const s = stations.get(chosen.key);
    const u = s && s.units.get(chosen.unit);
    const number = String(chosen.unit).padStart(2, '0');
    $('lines-section').hidden = false;
    $('lines-title').textContent = `Recent lines of unit ${number}${u && u.name ? ` ${u.name}` : ''} at ${chosen.key}`;
    // Only what changed: the new lines on top, the ones that went from the
    // bottom. Drawn afresh, a chatty unit's 500 lines would be laid out
    // again for every line; the list itself stays the same element.
    const list = $('lines');
    const kept = chosenLines();
    if (!kept) {
      list.replaceChildren();
      drawnLines = null;
      return;
    }
    const first = kept.total - kept.lines.length;
    if (!drawnLines || drawnLines.kept !== kept || drawnLines.end < first) {
      list.replaceChildren();
      drawnLines = { kept, first, end: first };
    }
    const fragment = document.createDocumentFragment();
    for (let n = kept.total - 1; n >= drawnLines.end; n -= 1) fragment.appendChild(el('li', kept.lines[n - first]));
    list.prepend(fragment);
    for (let n = drawnLines.first; n < first; n += 1) list.lastChild.remove();
    drawnLines.first = first;
    drawnLines.end = kept.total;
  }

  // ---- The connection ----

  function credentials() {
    const name = sessionStorage.getItem('corvanta.user');
    return name === null ? null : { username: name, password: sessionStorage.getItem('corvanta.password') || '' };
  }

  function showLogin(why) {
    $('login').hidden = false;
    $('login-why').textContent = why;
    const saved = credentials();
    if (saved) $('login-user').value = saved.username;
  }

  function connect() {
    clearTimeout(retryTimer);
    if (client) {
      client.removeAllListeners();
      client.on('error', () => {});
      client.end(true);
    }
    const login = credentials();
    user = login ? login.username : '';
    const url = `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/mqtt`;
    say(`Connecting to ${location.host}${user ? ` as ${user}` : ''}…`);
    const options = {
      protocolVersion: 5,
      reconnectPeriod: 0,   // the page's own backoff below
      connectTimeout: 10000,
      clean: true,
      clientId: `corvanta-console-${Math.random().toString(16).slice(2, 10)}`,
    };
    if (login) {
      options.username = login.username;
      options.password = login.password;
    }
    let refused = false;
    const c = mqtt.connect(url, options);
    client = c;
    c.on('connect', () => {
      backoff = FIRST_BACKOFF_MS;
      forgetRetained();
      $('login').hidden = true;
      say(`Connected to ${location.host}${user ? ` as ${user}` : ' without a login'}`);
      c.subscribe(`${ROOT}${siteFilter}/+/#`, { qos: 1 });
    });
    c.on('message', (topic, bytes, packet) => {
      try {
        onMessage(topic, bytes, packet);
      } catch (e) {
        badPayload(topic);
      }
    });
    c.on('error', (error) => {
      // A refused login comes as a CONNACK's reason code.
      if ([4, 5, 134, 135].includes(error && error.code)) {
        refused = true;
        say(`The broker refused the login${user ? ` of ${user}` : ''}: ${error.message}`, true);
        showLogin(user ? 'The broker refused this user name or password.' : 'The broker wants a user name and a password.');
      }
    });
    c.on('close', () => {
      if (c !== client) return;
      failPending();
      if (refused) return;  // the next try is the operator's, with a login
      const seconds = Math.round(backoff / 1000);
      say(`No connection to the broker at ${location.host}; trying again in ${seconds} s`, true);
      retryTimer = setTimeout(connect, backoff);
      backoff = Math.min(backoff * 2, LONGEST_BACKOFF_MS);
    });
  }

  // At each connect the broker hands over its retained topics again; what
  // was cleared meanwhile would otherwise stay on the page for good.
  function forgetRetained() {
    for (const s of stations.values()) {
      s.alarms.clear();
      s.units.clear();
      s.summary = null;
      s.online = null;
      gridChanged(s.key);
    }
    alarmsDirty = true;
    ask();
  }

  // A command waiting when the connection goes gets no answer on it; what
  // the page shows stays until the next connect brings the retained state again.
  function failPending() {
    for (const waiting of pending.values()) clearTimeout(waiting.timer);
    for (const [id, waiting] of pending) {
      pending.delete(id);
      outcome(waiting, 'no answer: the connection to the broker went', 'none');
    }
  }

  $('login').addEventListener('submit', (event) => {
    event.preventDefault();
    sessionStorage.setItem('corvanta.user', $('login-user').value);
    sessionStorage.setItem('corvanta.password', $('login-password').value);
    $('login-password').value = '';
    backoff = FIRST_BACKOFF_MS;
    connect();
  });

  if (typeof mqtt === 'undefined') {
    $('unavailable').hidden = false;
    say('Not connected', true);
    return;
  }
  connect();
})();
