// What the page knows of the site, from the broker's messages alone: no
// document, no timers, no clock of its own (each call says what time it is),
// so that node can test it. It keeps the stations (at most 1,000; per station
// one entry per unit and per alarm row a station can have), the notifier's
// state, the last 500 events and the units' recent lines (lines.js), and
// says what changed since the page last drew it.
import { LineRing } from '#lines';
import { Notifier } from '#notifier';
import { clockText, isObject, isUnit, text, timeText, timeValue } from '#format';

export const ROOT = 'corvanta/v1/';
export const MAX_EVENTS = 500;
export const MAX_PAYLOAD = 64 * 1024;
export const MAX_STATIONS = 1000;
export const NOTIFIER = 'notify';
export const ROW_NAME = /^(\d\d|\d\d-silent|line-silent|line-lost|log|polling-stopped|polling-paused|polling-stalled)$/;
export const ROW_STATES = {
  'active-unacknowledged': 'Active, not acknowledged',
  'active-acknowledged': 'Active, acknowledged',
  'returned-unacknowledged': 'Returned, not acknowledged',
};
const INDICATORS = new Set(['red', 'green', 'yellow', 'blue']);

const decoder = new TextDecoder('utf-8', { fatal: true });
export const unacknowledged = (state) => state !== 'active-acknowledged';

export class SiteStore {
  constructor(limits = {}) {
    this.stations = new Map();   // "site/station" -> station
    this.notifiers = new Map();  // site -> what its notifier published
    this.events = [];            // oldest first, in the order of their times
    this.eventIds = new Set();   // of the events kept, to take each once
    this.lines = new LineRing(limits.lines);
    this.maxStations = limits.stations ?? MAX_STATIONS;
    this.link = { connected: false, lostAt: null, seen: false };
    this.malformed = { count: 0, first: '' };
    this.beyond = { count: 0, first: '' };  // messages of stations past the bound
    // Rows heard active and unacknowledged, with the count they had: a row not
    // among them, or with a higher count, is a new alarm (it ends a mute).
    this.alerted = new Map();
    this.newAlarms = 0;
    this.unacknowledgedRows = null;  // counted again after a change of the rows
    this.changes = SiteStore.noChanges();
  }

  static noChanges() {
    return { stations: new Set(), alarms: false, site: false, newEvents: [], eventsReordered: false };
  }

  // What changed since the last call: the page draws it and forgets it.
  takeChanges() {
    const c = this.changes;
    this.changes = SiteStore.noChanges();
    return c;
  }

  everything() {
    this.unacknowledgedRows = null;
    for (const s of this.stations.values()) this.gridChanged(s);
    this.changes.alarms = true;
    this.changes.site = true;
  }

  // ---- The connection ----

  // At each connect the broker hands over its retained topics again; what was
  // cleared meanwhile would otherwise stay on the page for good. Events and
  // lines are history and stay.
  connected() {
    this.link = { connected: true, lostAt: null, seen: true };
    for (const s of this.stations.values()) {
      s.alarms.clear();
      s.units.clear();
      s.conflicts.clear();
      s.summary = null;
      s.status = null;
    }
    this.notifiers.clear();
    this.everything();
  }

  // What the page shows stays, marked as of when the broker was lost. Before
  // the first connect (a login asked for, a broker not up yet) nothing was seen.
  disconnected(now) {
    if (this.link.lostAt === null && this.link.seen) this.link.lostAt = clockText(now);
    this.link.connected = false;
    this.everything();
  }

  // ---- What comes from the broker ----

  receive(topic, bytes, now, retained = false) {
    if (!topic.startsWith(ROOT)) return;
    const parts = topic.slice(ROOT.length).split('/');
    if (parts.length < 3 || parts[0] === '' || parts[1] === '') return;
    const key = `${parts[0]}/${parts[1]}`;
    const rest = parts.slice(2).join('/');
    if (parts[1] !== NOTIFIER && rest.startsWith('cmd/') && rest !== 'cmd/result') return;
    if (parts[1] !== NOTIFIER && !this.stations.has(key) && this.stations.size >= this.maxStations) {
      this.beyond.count += 1;
      if (!this.beyond.first) this.beyond.first = key;
      this.changes.site = true;
      return;
    }
    if (bytes.length === 0) {
      this.cleared(parts, key, rest);
      return;
    }
    let value;
    try {
      if (bytes.length > MAX_PAYLOAD) throw new Error('too long');
      value = JSON.parse(decoder.decode(bytes));
      if (!isObject(value)) throw new Error('not an object');
    } catch (e) {
      this.bad(topic);
      return;
    }
    const ok = parts[1] === NOTIFIER ? this.onNotifier(parts[0], parts.slice(2), value, now)
      : this.onStation(key, parts, rest, value, now, retained);
    if (!ok) this.bad(topic);
  }

  bad(topic) {
    this.malformed.count += 1;
    if (!this.malformed.first) this.malformed.first = topic;
    this.changes.site = true;
  }

  onStation(key, parts, rest, v, now, retained) {
    if (rest === 'status') return this.onStatus(key, v, now);
    if (rest === 'summary') return this.onSummary(key, v);
    if (/^unit\/\d\d\/state$/.test(rest)) return this.onUnitState(key, Number(parts[3]), v);
    if (/^unit\/\d\d\/line$/.test(rest)) return this.onLine(key, Number(parts[3]), v);
    if (rest.startsWith('alarm/')) return parts.length === 4 && ROW_NAME.test(parts[3]) && this.onAlarm(key, parts[3], v);
    if (rest.startsWith('conflict/')) return parts.length === 4 && this.onConflict(key, parts[3], v);
    if (rest === 'event') return this.onEvent(key, v);
    if (rest === 'recent') return this.onRecent(key, v, retained);
    if (rest === 'cmd/result') return typeof v.command === 'string' && typeof v.ok === 'boolean';
    return true;  // what the page does not show is not its to judge
  }

  station(key) {
    let s = this.stations.get(key);
    if (!s) {
      s = {
        key, status: null, summary: null,
        units: new Map(), alarms: new Map(), lines: new Map(), conflicts: new Map(),
        // What the next frame redraws of its grid: these units, or all of them.
        dirtyUnits: new Set(), allUnits: true,
      };
      this.stations.set(key, s);
      this.changes.site = true;
    }
    return s;
  }

  gridChanged(s) {
    s.allUnits = true;
    this.changes.stations.add(s.key);
  }

  cleared(parts, key, rest) {
    if (parts[1] === NOTIFIER) {
      this.notifierCleared(parts[0], parts.slice(2));
      return;
    }
    const s = this.stations.get(key);
    if (!s) return;
    if (rest.startsWith('alarm/')) {
      const row = rest.slice(6);
      this.alerted.delete(`${key} ${row}`);
      if (s.alarms.delete(row)) this.changes.alarms = true;
      this.unacknowledgedRows = null;
    } else if (/^unit\/\d\d\/state$/.test(rest)) {
      s.units.delete(Number(parts[3]));
      s.dirtyUnits.add(Number(parts[3]));
    } else if (rest.startsWith('conflict/')) {
      s.conflicts.delete(rest.slice(9));
    } else if (rest === 'status') {
      s.status = null;
      this.gridChanged(s);
      this.changes.alarms = true;
    } else if (rest === 'summary') {
      s.summary = null;
    }
    this.changes.stations.add(key);
  }

  onStatus(key, v, now) {
    if (typeof v.online !== 'boolean') return false;
    const s = this.station(key);
    const before = s.status;
    if (v.online) {
      s.status = {
        online: true, since: text(v.since), port: text(v.port), run: text(v.run),
        range: v.range === '00-63' ? '00-63' : '00-31',
      };
    } else {
      // A clean stop says when and why; a last will (a death) says nothing,
      // and the page says when it heard of it, unless it only found it retained.
      let since = text(v.since);
      if (!since && before) since = before.online ? clockText(now) : before.since;
      s.status = { online: false, clean: v.clean === true, reason: text(v.reason), since, port: before ? before.port : '',
                   range: before ? before.range : '00-31' };
    }
    this.gridChanged(s);
    this.changes.alarms = true;
    return true;
  }

  onSummary(key, v) {
    const counts = ['active', 'toAcknowledge', 'silent'];
    if (!counts.every((name) => Number.isInteger(v[name]) && v[name] >= 0)) return false;
    if (typeof v.polling !== 'boolean') return false;
    this.station(key).summary = { active: v.active, toAcknowledge: v.toAcknowledge, silent: v.silent, polling: v.polling };
    this.changes.stations.add(key);
    return true;
  }

  onUnitState(key, unit, v) {
    if (!isUnit(unit) || v.unit !== unit || !INDICATORS.has(v.indicator)) return false;
    const s = this.station(key);
    s.units.set(unit, {
      indicator: v.indicator, silent: v.silent === true, alarm: v.alarm === true, name: text(v.name),
      lastAnswer: text(v.lastAnswer), since: text(v.since),
    });
    s.dirtyUnits.add(unit);
    this.changes.stations.add(key);
    return true;
  }

  unitLines(s, unit) {
    let kept = s.lines.get(unit);
    if (!kept) s.lines.set(unit, (kept = LineRing.store()));
    return kept;
  }

  onLine(key, unit, v) {
    if (!isUnit(unit) || typeof v.text !== 'string') return false;
    const s = this.station(key);
    this.lines.push(this.unitLines(s, unit), `${timeText(v.time)} ${v.text}`, timeValue(v.time));
    return true;
  }

  onAlarm(key, row, v) {
    if (typeof v.row !== 'string' || v.row !== row || !(v.state in ROW_STATES)) return false;
    if (v.unit !== null && v.unit !== undefined && !isUnit(v.unit)) return false;
    const s = this.station(key);
    const count = Number.isInteger(v.count) && v.count > 0 ? v.count : 1;
    s.alarms.set(row, {
      row, kind: text(v.kind), unit: isUnit(v.unit) ? v.unit : null, state: v.state, since: text(v.since), count,
      firstSince: text(v.firstSince), text: text(v.text), name: text(v.name),
      acknowledgedBy: text(v.acknowledgedBy), acknowledgedAt: text(v.acknowledgedAt),
    });
    this.unacknowledgedRows = null;
    const id = `${key} ${row}`;
    if (v.state === 'active-unacknowledged') {
      const heard = this.alerted.get(id);
      if (heard === undefined || count > heard) this.newAlarms += 1;
      this.alerted.set(id, count);
    } else if (v.state === 'active-acknowledged') {
      this.alerted.delete(id);
    }
    this.changes.alarms = true;
    this.changes.stations.add(key);
    return true;
  }

  onConflict(key, run, v) {
    if (text(v.run) !== run) return false;
    const s = this.station(key);
    s.conflicts.set(run, {
      run, holderRun: text(v.holderRun), host: text(v.host), port: text(v.port),
      pid: Number.isInteger(v.pid) ? v.pid : null, since: text(v.since),
    });
    this.changes.stations.add(key);
    return true;
  }

  // What a notifier's event adds: which row of which station, and to whom.
  static notice(v) {
    const row = typeof v.station === 'string' && typeof v.row === 'string' ? ` (${v.station} ${v.row})` : '';
    return `${row}${typeof v.recipient === 'string' ? ` to ${v.recipient}` : ''}`;
  }

  static event(key, v) {
    if (!isObject(v) || typeof v.event !== 'string') return null;
    const unit = isUnit(v.unit) ? v.unit : null;
    const time = text(v.time);
    // A station numbers its events within its run; without both, the entry is its own name.
    const id = typeof v.run === 'string' && Number.isInteger(v.seq) ? `${key}#${v.run}#${v.seq}`
      : `${key}#${time}#${v.event}#${unit}#${text(v.text)}`;
    return { key, id, time, at: timeValue(time), event: v.event, unit, text: text(v.text),
             extra: SiteStore.notice(v) };
  }

  onEvent(key, v) {
    const entry = SiteStore.event(key, v);
    if (!entry) return false;
    if (!key.endsWith(`/${NOTIFIER}`)) this.station(key);
    this.addEvent(entry);
    return true;
  }

  // Live events in the order they come (stations' clocks differ; a list that
  // reorders as they come would be drawn afresh for every event); what `recent`
  // brings, older than what came live, in the order of its time.
  addEvent(entry, ordered = false) {
    if (this.eventIds.has(entry.id)) return;
    let place = this.events.length;
    while (ordered && place > 0 && this.events[place - 1].at > entry.at) place -= 1;
    if (place === 0 && this.events.length >= MAX_EVENTS) return;  // older than all the page keeps
    this.events.splice(place, 0, entry);
    this.eventIds.add(entry.id);
    if (place === this.events.length - 1) this.changes.newEvents.push(entry);
    else this.changes.eventsReordered = true;
    // The oldest leave from the bottom of the list: the page trims it, nothing is drawn again.
    while (this.events.length > MAX_EVENTS) this.eventIds.delete(this.events.shift().id);
  }

  // A station's last events and lines, as it keeps them for a page that was
  // not there: taken when the broker hands it over at the subscription (its
  // republishing carries nothing the stream did not), each event once, each
  // unit's lines only those newer than what the page has of that unit.
  onRecent(key, v, retained) {
    if ((v.events !== undefined && !Array.isArray(v.events)) || (v.lines !== undefined && !Array.isArray(v.lines))) return false;
    if (!retained) return true;
    const s = this.station(key);
    let ok = true;
    for (const e of v.events || []) {
      const entry = SiteStore.event(key, e);
      if (entry) this.addEvent(entry, true);
      else ok = false;
    }
    const newest = new Map();
    for (const [unit, kept] of s.lines) newest.set(unit, kept.newest);
    for (const line of v.lines || []) {
      if (!isObject(line) || !isUnit(line.unit) || typeof line.text !== 'string') {
        ok = false;
        continue;
      }
      const at = timeValue(line.time);
      if (newest.has(line.unit) && at <= newest.get(line.unit)) continue;
      this.lines.push(this.unitLines(s, line.unit), `${timeText(line.time)} ${line.text}`, at);
    }
    return ok;
  }

  // ---- The notifier of a site ----

  onNotifier(site, rest, v, now) {
    if (rest[0] === 'event' && rest.length === 1) return this.onEvent(`${site}/${NOTIFIER}`, v);
    let n = this.notifiers.get(site);
    if (!n) this.notifiers.set(site, (n = new Notifier()));
    this.changes.alarms = true;
    return n.receive(rest, v, now);
  }

  notifierCleared(site, rest) {
    const n = this.notifiers.get(site);
    if (!n) return;
    n.cleared(rest);
    this.changes.alarms = true;
  }

  // Who was told of a station's row, and when.
  notified(key, row) {
    const slash = key.indexOf('/');
    const n = this.notifiers.get(key.slice(0, slash));
    return (n && n.rows.get(`${key.slice(slash + 1)}/${row}`)) || null;
  }

  // The site's own rows, site by site.
  siteRows() {
    return [...this.notifiers].sort(([x], [y]) => (x < y ? -1 : x > y ? 1 : 0)).flatMap(([site, n]) => n.siteRows(site));
  }

  // Rows that want an operator: the page sounds while there are any, unless muted
  // since the last new alarm (newAlarms counts them).
  toAcknowledge() {
    if (this.unacknowledgedRows === null) {
      let n = 0;
      for (const s of this.stations.values()) for (const a of s.alarms.values()) if (a.state === 'active-unacknowledged') n += 1;
      this.unacknowledgedRows = n;
    }
    return this.unacknowledgedRows;
  }
}

