// Drawing what the store knows, once per frame and only what changed. Nothing
// from a payload is ever taken as HTML: textContent only.
import { ROW_STATES, unacknowledged } from '#store';
import { alarmRows, commandBlock, conflictText, rowPlace, stationView } from '#view';
import { timeText, unitText } from '#format';

// The condition rule of the status window: in alarm is blue whatever the unit
// answers, silent is red, otherwise the last answer's colour; a unit the
// station has not published (never heard) is red "no answer yet", as there.
export const CONDITIONS = {
  alarm: { mark: '▲ alarm', words: 'in alarm' },
  silent: { mark: '✕ silent', words: 'does not answer' },
  red: { mark: '✕ none', words: 'no answer yet' },
  green: { mark: '● text', words: 'answered with text' },
  yellow: { mark: '○ idle', words: 'answered, nothing to report' },
};

export function condition(u) {
  if (!u) return 'red';
  if (u.alarm || u.indicator === 'blue') return 'alarm';
  if (u.silent) return 'silent';
  return u.indicator;
}

const $ = (id) => document.getElementById(id);

export function el(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  if (className) node.className = className;
  return node;
}

// Writes only what differs: a write of the same value still costs the
// browser a style or layout pass over what it touches.
function setText(node, value) { if (node.textContent !== value) node.textContent = value; }
function setClass(node, value) { if (node.className !== value) node.className = value; }
function setTitle(node, value) {
  if (node.title === value) return;
  node.title = value;
  node.setAttribute('aria-label', value);
}

function button(label, onClick) {
  const b = el('button', label);
  b.type = 'button';
  b.addEventListener('click', onClick);
  return b;
}

export class Page {
  // `page` answers what is the page's own: the chosen unit, the filters, the
  // last command per station, why a command cannot go; and it acts (send, choose).
  constructor(store, page) {
    this.store = store;
    this.page = page;
    this.doms = new Map();
    this.drawnLines = null;
  }

  draw(changes, everything = false) {
    const store = this.store;
    const keys = everything ? store.stations.keys() : changes.stations;
    for (const key of keys) this.drawStation(store.stations.get(key), everything);
    if ($('no-stations').hidden !== store.stations.size > 0) $('no-stations').hidden = store.stations.size > 0;
    if (changes.site || everything) this.drawSite();
    if (changes.alarms || everything) this.drawAlarms();
    if (changes.eventsReordered || everything) this.drawEvents(store.events, true);
    else if (changes.newEvents.length) this.drawEvents(changes.newEvents, false);
    const chosen = this.chosenLines();
    if (everything || (chosen && store.lines.changed.has(chosen)) || this.page.chosenMoved) this.drawLines();
    this.page.chosenMoved = false;
    store.lines.changed.clear();
  }

  drawSite() {
    const store = this.store;
    const m = store.malformed;
    $('malformed').hidden = m.count === 0;
    setText($('malformed'), `${m.count} malformed message${m.count === 1 ? '' : 's'} ignored (the first on ${m.first})`);
    const b = store.beyond;
    $('beyond').hidden = b.count === 0;
    setText($('beyond'), `The page shows ${store.maxStations} stations at most: ${b.count} message${b.count === 1 ? '' : 's'} ` +
      `of further stations not shown (the first from ${b.first})`);
    const stale = store.link.lostAt !== null;
    for (const id of ['alarms-section', 'units-section', 'stations-section']) $(id).classList.toggle('stale', stale);
    for (const node of document.querySelectorAll('.as-of')) {
      node.hidden = !stale;
      setText(node, !stale ? '' : `As of ${store.link.lostAt}: no connection to the broker since then; nothing here is live.`);
    }
    // The station filter lists the stations the page knows.
    const select = $('filter-station');
    const names = [...store.stations.keys()].sort();
    if (select.options.length !== names.length + 1 || names.some((k, i) => select.options[i + 1].value !== k)) {
      const value = select.value;
      select.replaceChildren(el('option', 'All stations'));
      select.options[0].value = '';
      for (const k of names) {
        const o = el('option', k);
        o.value = k;
        select.appendChild(o);
      }
      select.value = names.includes(value) ? value : '';
    }
  }

  stationDom(s) {
    let d = this.doms.get(s.key);
    if (d) return d;
    const row = el('tr');
    const cells = {};
    for (const name of ['name', 'state', 'since', 'note', 'port', 'range', 'active', 'toAcknowledge', 'silent', 'polling',
      'commands', 'last']) {
      cells[name] = el('td');
      row.appendChild(cells[name]);
    }
    cells.name.textContent = s.key;
    const ackAll = button('Ack all', () => this.page.send(s.key, 'ack-all', undefined, ackAll));
    const silence = button('Silence', () => this.page.send(s.key, 'silence', undefined, silence));
    cells.commands.append(ackAll, silence);
    row.dataset.station = s.key;
    // Stations in the order of their names, whatever order they come in.
    const body = $('stations').tBodies[0];
    body.insertBefore(row, [...body.rows].find((r) => r.dataset.station > s.key) || null);

    const section = el('div', undefined, 'grid-station');
    section.dataset.station = s.key;
    const title = el('h3');
    const grid = el('div', undefined, 'grid');
    section.append(title, grid);
    const grids = $('grids');
    grids.insertBefore(section, [...grids.children].find((g) => g.dataset.station > s.key) || null);
    d = { row, cells, section, title, grid, unitCells: [], buttons: [ackAll, silence] };
    this.doms.set(s.key, d);
    return d;
  }

  drawStation(s, everything) {
    if (!s) return;
    const store = this.store;
    const d = this.stationDom(s);
    const view = stationView(store, s);
    const live = view.state === 'online';
    const stale = store.link.lostAt !== null;
    const stateText = stale && view.since ? `unknown since ${view.since}` : view.state;
    setText(d.cells.state, stateText);
    setClass(d.cells.state, `state-${view.state}`);
    d.row.classList.toggle('offline', !live);
    const hidden = !!this.page.filter.station && this.page.filter.station !== s.key;
    if (d.row.hidden !== hidden) {
      d.row.hidden = hidden;
      d.section.hidden = hidden;
    }
    setText(d.cells.since, view.since);
    const conflict = conflictText(s);
    setText(d.cells.note, [view.note, conflict].filter(Boolean).join('; '));
    d.cells.note.classList.toggle('conflict', conflict !== '');
    d.row.classList.toggle('conflict', conflict !== '');
    const st = s.status;
    setText(d.cells.port, (st && st.port) || '—');
    setText(d.cells.range, st ? st.range : '—');
    const sum = s.summary;
    setText(d.cells.active, sum ? String(sum.active) : '—');
    setText(d.cells.toAcknowledge, sum ? String(sum.toAcknowledge) : '—');
    setText(d.cells.silent, sum ? String(sum.silent) : '—');
    setText(d.cells.polling, sum ? (sum.polling ? 'yes' : 'no') : '—');
    const last = this.page.lastCommand.get(s.key);
    setText(d.cells.last, last ? last.text : '');
    setClass(d.cells.last, last ? `outcome-${last.kind}` : '');
    for (const [b, command] of [[d.buttons[0], 'ack-all'], [d.buttons[1], 'silence']]) this.commandButton(b, s, command);

    const word = stale ? `state unknown since ${view.since}` : live ? 'online' : view.state === 'offline' ? 'OFFLINE' : 'state unknown';
    setText(d.title, `${s.key} — ${word}${conflict ? ' — CONFLICT' : ''}`);
    d.section.classList.toggle('offline', !live);
    const count = st && st.range === '00-63' ? 64 : 32;
    let highest = -1;
    for (const unit of s.units.keys()) highest = Math.max(highest, unit);
    const shown = Math.max(count, highest >= 32 ? 64 : 0);
    if (shown !== d.unitCells.length) s.allUnits = true;
    while (d.unitCells.length < shown) {
      const unit = d.unitCells.length;
      const cell = el('button', undefined, 'unit');
      cell.type = 'button';
      cell.dataset.unit = unitText(unit);
      cell.append(el('span', cell.dataset.unit, 'number'), el('span', '', 'mark'));
      cell.addEventListener('click', () => this.page.choose(s.key, unit));
      d.grid.appendChild(cell);
      d.unitCells.push(cell);
    }
    while (d.unitCells.length > shown) d.unitCells.pop().remove();
    // Only the units that changed; a change of the station's own state redraws them all.
    const units = s.allUnits || everything ? d.unitCells.keys() : s.dirtyUnits;
    for (const unit of units) if (unit < d.unitCells.length) this.drawUnit(s, d.unitCells[unit], unit, view);
    s.allUnits = false;
    s.dirtyUnits.clear();
  }

  // A command button is usable when the station can be reached and the
  // broker has not refused this command to this login; otherwise it says why.
  commandButton(b, s, command) {
    if (b.dataset.waiting) return;
    const why = this.page.blocked(s, command);
    b.disabled = why !== '';
    if (b.title !== why) b.title = why;
  }

  drawUnit(s, cell, unit, view) {
    const u = s.units.get(unit);
    const c = condition(u);
    const look = CONDITIONS[c];
    const chosen = this.page.chosen;
    // `never`: drawn as no answer yet, and told apart for whoever counts what the station published.
    setClass(cell, `unit ${c}${u ? '' : ' never'}${chosen && chosen.key === s.key && chosen.unit === unit ? ' chosen' : ''}`);
    setText(cell.lastChild, look.mark);
    if (cell.dataset.condition !== c) cell.dataset.condition = c;
    let tip = `Unit ${unitText(unit)}${u && u.name ? ` ${u.name}` : ''}: ${look.words}`;
    if (!u) tip += ' (never heard)';
    if (u && c === 'alarm' && u.indicator !== 'blue' && u.indicator in CONDITIONS) tip += ` (its last answer: ${CONDITIONS[u.indicator].words})`;
    if (u && u.since) tip += `; since ${timeText(u.since)}`;
    if (u && u.lastAnswer) tip += `; last answer ${timeText(u.lastAnswer)}`;
    if (view.state !== 'online') tip += view.state === 'offline' ? '; the station is offline' : '; the station\'s state is unknown';
    setTitle(cell, tip);
  }

  drawAlarms() {
    const store = this.store;
    const body = el('tbody');
    const filter = this.page.filter;
    if (!filter.station) {
      for (const r of store.siteRows()) {
        if (filter.state && filter.state !== 'all' && filter.state !== 'to-acknowledge' && filter.state !== 'active') continue;
        const tr = el('tr', undefined, 'site-row');
        tr.dataset.site = r.site;
        tr.dataset.what = r.what;
        for (const value of [`${r.site} (notifier)`, 'site', r.name, r.what, timeText(r.since), '', '', r.text, '', '', '', ''])
          tr.appendChild(el('td', value));
        body.appendChild(tr);
      }
    }
    for (const { s, a } of alarmRows(store, filter)) {
      const tr = el('tr', undefined, `${unacknowledged(a.state) ? 'unacknowledged' : 'acknowledged'}${a.state.startsWith('returned') ? ' returned' : ''}`);
      tr.dataset.station = s.key;
      tr.dataset.row = a.row;
      const view = stationView(store, s);
      if (view.state !== 'online') tr.classList.add('offline');
      const unitName = a.name || (a.unit !== null && s.units.get(a.unit) ? s.units.get(a.unit).name : '');
      const told = store.notified(s.key, a.row);
      const notified = told ? told.notified.map((n) => `${n.recipient}${n.level !== null ? ` (level ${n.level})` : ''} ${timeText(n.at)}`)
        .concat(told.waiting > 0 ? [`${told.waiting} waiting`] : []).join('; ') : '';
      const where = view.state === 'online' ? '' : view.state === 'offline' ? ' — station offline' : ' — station state unknown';
      const values = [
        s.key, rowPlace(a.row), unitName, ROW_STATES[a.state] + where, timeText(a.since), String(a.count),
        timeText(a.firstSince), a.text, a.acknowledgedBy, timeText(a.acknowledgedAt), notified,
      ];
      for (const value of values) tr.appendChild(el('td', value));
      const action = el('td');
      if (unacknowledged(a.state)) {
        const ack = button('Ack', () => this.page.send(s.key, 'ack', a.row, ack));
        this.commandButton(ack, s, 'ack');
        action.appendChild(ack);
        const why = this.page.blocked(s, 'ack');
        if (why) action.appendChild(el('span', ` ${why}`, 'why'));
      }
      tr.appendChild(action);
      body.appendChild(tr);
    }
    $('alarms').replaceChild(body, $('alarms').tBodies[0]);
  }

  static eventText(e) {
    const unit = e.unit === null ? '' : ` ${unitText(e.unit)}`;
    return `${timeText(e.time)} ${e.key} ${e.event}${unit} ${e.text}${e.extra}`;
  }

  // Newest first; new ones on top, or all afresh when one came out of order.
  drawEvents(entries, afresh) {
    const list = $('events');
    const fragment = document.createDocumentFragment();
    for (const e of entries) fragment.prepend(el('li', Page.eventText(e)));
    if (afresh) list.replaceChildren(fragment);
    else list.prepend(fragment);
    while (list.children.length > this.store.events.length) list.lastChild.remove();
  }

  chosenLines() {
    const chosen = this.page.chosen;
    const s = chosen && this.store.stations.get(chosen.key);
    return (s && s.lines.get(chosen.unit)) || null;
  }

  drawLines() {
    const chosen = this.page.chosen;
    if (!chosen) return;
    const s = this.store.stations.get(chosen.key);
    const u = s && s.units.get(chosen.unit);
    $('lines-section').hidden = false;
    setText($('lines-title'), `Recent lines of unit ${unitText(chosen.unit)}${u && u.name ? ` ${u.name}` : ''} at ${chosen.key}`);
    // Only what changed: the new lines on top, the ones that went from the
    // bottom. Drawn afresh, a chatty unit's 500 lines would be laid out
    // again for every line; the list itself stays the same element.
    const list = $('lines');
    const kept = this.chosenLines();
    if (!kept) {
      list.replaceChildren();
      this.drawnLines = null;
      return;
    }
    const first = kept.total - kept.lines.length;
    let drawn = this.drawnLines;
    if (!drawn || drawn.kept !== kept || drawn.end < first) {
      list.replaceChildren();
      drawn = this.drawnLines = { kept, first, end: first };
    }
    const fragment = document.createDocumentFragment();
    for (let n = kept.total - 1; n >= drawn.end; n -= 1) fragment.appendChild(el('li', kept.lines[n - first]));
    list.prepend(fragment);
    for (let n = drawn.first; n < first; n += 1) list.lastChild.remove();
    drawn.first = first;
    drawn.end = kept.total;
  }
}
