// The console's store under node's own test runner: the bounds a browser test
// cannot reach in its time, and the rules of what the page shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SiteStore, MAX_PAYLOAD, MAX_STATIONS, MAX_EVENTS } from '../../console/store.js';
import { alarmRows, commandBlock, conflictText, stationView } from '../../console/view.js';
import { LineRing, MAX_SITE_CHARS, MAX_SITE_LINES, MAX_UNIT_LINES } from '../../console/lines.js';
import { clockText, timeText } from '../../console/format.js';

process.env.TZ = 'UTC';
const NOW = Date.UTC(2026, 11, 14, 18, 40, 2);
const bytes = (value) => new TextEncoder().encode(typeof value === 'string' ? value : JSON.stringify(value));

function site() {
  const store = new SiteStore();
  store.connected();
  const put = (topic, value, retained = false, now = NOW) => store.receive(`corvanta/v1/${topic}`, bytes(value), now, retained);
  const clear = (topic) => store.receive(`corvanta/v1/${topic}`, new Uint8Array(0), NOW);
  return { store, put, clear };
}

const online = { online: true, since: '2026-12-14T17:00:00+01:00', port: 'Com 1', range: '00-31', run: 'r1' };
const alarm = (row, state, extra = {}) => ({ row, unit: /^\d\d/.test(row) ? Number(row.slice(0, 2)) : null, state,
  since: '2026-12-14T18:00:00+01:00', text: 'Fire', count: 1, ...extra });

test('times are written one way, whoever wrote them', () => {
  for (const [given, shown] of [
    ['2026-12-14T18:38:57+01:00', '2026-12-14 18:38:57'],
    ['2026-12-14T18:38:57Z', '2026-12-14 18:38:57'],
    ['2026-12-14T18:38:57.250-05:30', '2026-12-14 18:38:57'],
    ['2026-12-14 18:38:57', '2026-12-14 18:38:57'],
    ['', ''], [null, ''], ['soon', 'soon'],
  ]) assert.equal(timeText(given), shown, String(given));
  assert.equal(clockText(NOW), '2026-12-14 18:40:02');
});

test('a payload of 64 KiB is taken, one byte more is malformed', () => {
  const { store, put } = site();
  const within = JSON.stringify({ unit: 1, text: '' });
  const pad = (n) => JSON.stringify({ unit: 1, text: 'x'.repeat(n - within.length) });
  put('p/a/unit/01/line', pad(MAX_PAYLOAD));
  assert.equal(store.malformed.count, 0);
  assert.equal(store.stations.get('p/a').lines.get(1).lines[0].length, MAX_PAYLOAD - within.length + 1);
  put('p/a/unit/01/line', pad(MAX_PAYLOAD + 1));
  assert.deepEqual(store.malformed, { count: 1, first: 'corvanta/v1/p/a/unit/01/line' });
});

test('past 1,000 stations the others are counted apart, not as malformed, and the known ones go on', () => {
  const { store, put } = site();
  for (let n = 0; n < MAX_STATIONS; n += 1) put(`p/s${n}/status`, online);
  put('p/late/status', online);
  put('p/late/alarm/05', alarm('05', 'active-unacknowledged'));
  assert.equal(store.stations.size, MAX_STATIONS);
  assert.deepEqual(store.beyond, { count: 2, first: 'p/late' });
  assert.equal(store.malformed.count, 0);
  put('p/s999/alarm/05', alarm('05', 'active-unacknowledged'));
  assert.equal(store.stations.get('p/s999').alarms.size, 1);
});

test('the site keeps at most 4 Mi characters of lines, the oldest going first, whichever unit had them', () => {
  const ring = new LineRing();
  const a = LineRing.store();
  const b = LineRing.store();
  const big = (n) => `${n}`.padEnd(60 * 1024, '.');
  for (let n = 0; n < 40; n += 1) ring.push(n % 4 ? b : a, big(n));  // 2.4 Mi characters
  for (let n = 40; n < 100; n += 1) ring.push(b, big(n));
  assert.ok(ring.chars <= MAX_SITE_CHARS, `${ring.chars}`);
  const kept = Math.floor(MAX_SITE_CHARS / (60 * 1024));
  assert.equal(ring.count, kept);
  assert.equal(kept, 68);
  // The newest 68 stay (32 to 99) whichever unit had them: two of a's among them.
  assert.deepEqual(a.lines.map((l) => parseInt(l, 10)), [32, 36]);
  assert.equal(parseInt(b.lines[0], 10), 33);
  assert.equal(ring.chars, [...a.lines, ...b.lines].reduce((sum, l) => sum + l.length, 0));
});

test('a unit keeps its last 500 lines and the site its last 20,000', () => {
  const ring = new LineRing();
  const chatty = LineRing.store();
  for (let n = 0; n < 600; n += 1) ring.push(chatty, `early ${n}`);
  assert.deepEqual([chatty.lines.length, chatty.lines[0], chatty.total], [MAX_UNIT_LINES, 'early 100', 600]);
  const others = Array.from({ length: 40 }, () => LineRing.store());
  for (let n = 0; n < 19900; n += 1) ring.push(others[n % 40], `flood ${n}`);
  assert.equal(ring.count, MAX_SITE_LINES);
  // Of its 600 entries the ring dropped the oldest 500: the 100 its own bound let go, then 400 it kept.
  assert.deepEqual([chatty.lines.length, chatty.lines[0], chatty.queued], [100, 'early 500', 100]);
  assert.equal(ring.chars, [chatty, ...others].reduce((sum, s) => sum + s.lines.join('').length, 0));
});

test('every row kind a station publishes is a row; an unknown row name is malformed', () => {
  const { store, put } = site();
  const rows = ['07', '07-silent', 'line-silent', 'line-lost', 'log', 'polling-stopped', 'polling-paused', 'polling-stalled'];
  for (const row of rows) put(`p/a/alarm/${row}`, alarm(row, 'active-unacknowledged', { kind: 'x' }));
  put('p/a/alarm/notes', alarm('notes', 'active-unacknowledged'));
  put('p/a/alarm/08', alarm('07', 'active-unacknowledged'));  // a row published under another's name
  assert.deepEqual([...store.stations.get('p/a').alarms.keys()].sort(), [...rows].sort());
  assert.equal(store.malformed.count, 2);
});

test('alarm rows sort as the Alarm Summary sorts and filter by station and state', () => {
  const { store, put } = site();
  put('p/a/alarm/01', alarm('01', 'active-acknowledged', { since: '2026-12-14T18:05:00+01:00' }));
  put('p/a/alarm/02', alarm('02', 'active-unacknowledged', { since: '2026-12-14T18:01:00+01:00' }));
  put('p/b/alarm/03', alarm('03', 'returned-unacknowledged', { since: '2026-12-14T18:03:00+01:00' }));
  put('p/b/alarm/log', alarm('log', 'active-unacknowledged', { since: '2026-12-14T16:59:00Z' }));
  const order = (filter) => alarmRows(store, filter).map(({ s, a }) => `${s.key} ${a.row}`);
  assert.deepEqual(order(), ['p/b 03', 'p/a 02', 'p/b log', 'p/a 01']);
  for (const [filter, rows] of [
    [{ station: 'p/b' }, ['p/b 03', 'p/b log']],
    [{ state: 'to-acknowledge' }, ['p/b 03', 'p/a 02', 'p/b log']],
    [{ state: 'acknowledged' }, ['p/a 01']],
    [{ state: 'active', station: 'p/a' }, ['p/a 02', 'p/a 01']],
    [{ state: 'returned' }, ['p/b 03']],
  ]) assert.deepEqual(order(filter), rows, JSON.stringify(filter));
});

test('a station is online, stopped or dead as it said; without the broker nothing is known', () => {
  const { store, put } = site();
  put('p/a/status', online);
  put('p/b/status', online);
  put('p/c/status', { online: false }, true);  // found retained: the page did not see it go
  const view = (key) => stationView(store, store.stations.get(key));
  assert.deepEqual(view('p/a'), { state: 'online', since: '2026-12-14 17:00:00', note: '' });
  assert.deepEqual(view('p/c'), { state: 'offline', since: '', note: 'gone without a clean stop' });
  put('p/a/status', { online: false });  // its last will
  put('p/b/status', { online: false, clean: true, reason: 'SIGTERM', since: '2026-12-14T18:39:00+01:00' });
  assert.deepEqual(view('p/a'), { state: 'offline', since: '2026-12-14 18:40:02', note: 'gone without a clean stop' });
  assert.deepEqual(view('p/b'), { state: 'offline', since: '2026-12-14 18:39:00', note: 'stopped: SIGTERM' });
  assert.equal(commandBlock(store, store.stations.get('p/b')), 'station offline');

  put('p/d/status', online);
  put('p/d/alarm/05', alarm('05', 'active-unacknowledged'));
  assert.equal(commandBlock(store, store.stations.get('p/d')), '');
  store.disconnected(NOW + 5000);
  store.disconnected(NOW + 9000);  // each failed retry: the first loss stays the time
  for (const key of ['p/a', 'p/b', 'p/d']) {
    assert.deepEqual(view(key), { state: 'unknown', since: '2026-12-14 18:40:07', note: 'no connection to the broker' });
    assert.equal(commandBlock(store, store.stations.get(key)), 'no connection to the broker');
  }
  assert.equal(store.stations.get('p/d').alarms.size, 1);  // kept, shown as of the loss
  store.connected();
  assert.equal(store.stations.get('p/d').alarms.size, 0);  // rebuilt from what the broker hands over
  assert.deepEqual(view('p/d'), { state: 'unknown', since: '', note: '' });
});

test('before the first connect nothing was seen, so nothing is stale', () => {
  const store = new SiteStore();
  store.disconnected(NOW);  // a login refused, a broker not up yet
  assert.equal(store.link.lostAt, null);
  store.connected();
  store.disconnected(NOW);
  assert.equal(store.link.lostAt, '2026-12-14 18:40:02');
});

test('a conflict shows on the station it concerns and goes when cleared', () => {
  const { store, put, clear } = site();
  put('p/a/status', online);
  put('p/a/conflict/r2', { run: 'r2', holderRun: 'r1', host: 'box2', port: 'Com 2', pid: 1234, since: '2026-12-14T18:30:00+01:00' });
  const s = store.stations.get('p/a');
  assert.equal(conflictText(s), 'Conflict: another station under this name (run r2, on box2, Com 2, pid 1234) ' +
    'since 2026-12-14 18:30:00; it publishes nothing while run r1 is online');
  put('p/a/conflict/r3', { run: 'r9' });
  assert.equal(store.malformed.count, 1);
  clear('p/a/conflict/r2');
  assert.equal(conflictText(s), '');
});

test('a new alarm sounds again after a mute; the same row heard again does not', () => {
  const { store, put, clear } = site();
  const steps = [
    ['first row', () => put('p/a/alarm/05', alarm('05', 'active-unacknowledged')), 1],
    ['the same again', () => put('p/a/alarm/05', alarm('05', 'active-unacknowledged')), 1],
    ['raised again, counted', () => put('p/a/alarm/05', alarm('05', 'active-unacknowledged', { count: 2 })), 2],
    ['a reconnect hands it over again', () => { store.connected(); put('p/a/alarm/05', alarm('05', 'active-unacknowledged', { count: 2 }), true); }, 2],
    ['another row', () => put('p/b/alarm/line-lost', alarm('line-lost', 'active-unacknowledged')), 3],
    ['acknowledged', () => put('p/a/alarm/05', alarm('05', 'active-acknowledged', { count: 2 })), 3],
    ['raised after its acknowledgement', () => put('p/a/alarm/05', alarm('05', 'active-unacknowledged')), 4],
    ['cleared', () => clear('p/b/alarm/line-lost'), 4],
    ['back after it was cleared', () => put('p/b/alarm/line-lost', alarm('line-lost', 'active-unacknowledged')), 5],
  ];
  for (const [what, step, newAlarms] of steps) {
    step();
    assert.equal(store.newAlarms, newAlarms, what);
  }
  assert.equal(store.toAcknowledge(), 2);
});

test('recent fills the events and lines a page did not see, each once, in the order of their times', () => {
  const { store, put } = site();
  const ev = (seq, time, event = 'NO-ANSWER') => ({ seq, run: 'r1', time, event, unit: 5, text: `e${seq}` });
  put('p/a/event', ev(3, '2026-12-14T18:00:03+01:00'));  // live, before the retained topic came
  put('p/a/unit/05/line', { seq: 9, time: '2026-12-14T18:00:09+01:00', unit: 5, text: 'live' });
  const recent = {
    events: [ev(1, '2026-12-14T18:00:01+01:00'), ev(2, '2026-12-14T18:00:02+01:00'), ev(3, '2026-12-14T18:00:03+01:00')],
    lines: [{ unit: 5, text: 'old', time: '2026-12-14T18:00:08+01:00' }, { unit: 6, text: 'other', time: '2026-12-14T18:00:08+01:00' }],
  };
  put('p/a/recent', recent, false);  // a republish while the page listens brings nothing new
  assert.deepEqual(store.events.map((e) => e.text), ['e3']);
  put('p/a/recent', recent, true);
  assert.deepEqual(store.events.map((e) => e.text), ['e1', 'e2', 'e3']);
  const lines = store.stations.get('p/a').lines;
  assert.deepEqual(lines.get(5).lines, ['2026-12-14 18:00:09 live']);
  assert.deepEqual(lines.get(6).lines, ['2026-12-14 18:00:08 other']);
  put('p/a/recent', recent, true);  // a reconnect hands it over again
  assert.equal(store.events.length, 3);
  assert.equal(lines.get(6).lines.length, 1);
  put('p/a/recent', { events: [{ nothing: 1 }], lines: [] }, true);
  assert.equal(store.malformed.count, 1);
});

test('the event list keeps the last 500: live ones as they come, recent ones by their time', () => {
  const { store, put } = site();
  const at = (n) => new Date(NOW + n * 1000).toISOString();
  for (let n = 0; n < MAX_EVENTS + 20; n += 1) put('p/a/event', { seq: n, run: 'r', time: at(n), event: 'E', unit: null, text: `${n}` });
  // A station whose clock is behind: shown when it came, not hidden among the old ones.
  put('p/b/event', { seq: 1, run: 'r', time: at(0), event: 'LATE', unit: null, text: 'late' });
  assert.equal(store.events.length, MAX_EVENTS);
  assert.deepEqual([store.events[0].text, store.events.at(-1).text], ['21', 'late']);
  assert.equal(store.eventIds.size, MAX_EVENTS);
});

test('what recent brings goes to its place by time; older than all the page keeps is not taken', () => {
  const { store, put } = site();
  const at = (n) => new Date(NOW + n * 1000).toISOString();
  for (let n = 0; n < MAX_EVENTS + 20; n += 1) put('p/a/event', { seq: n, run: 'r', time: at(n), event: 'E', unit: null, text: `${n}` });
  put('p/c/recent', { events: [{ seq: 1, run: 'r', time: at(5), event: 'OLD', text: 'old' },
                               { seq: 2, run: 'r', time: at(100), event: 'MID', text: 'mid' }] }, true);
  assert.equal(store.events.findIndex((e) => e.text === 'old'), -1);
  const mid = store.events.findIndex((e) => e.text === 'mid');
  assert.deepEqual([store.events[mid - 1].text, store.events[mid + 1].text], ['100', '101']);
  assert.equal(store.events.length, MAX_EVENTS);
});

test('the notifier is no station: its state makes site rows and says who was told of a row', () => {
  const { store, put, clear } = site();
  put('p/notify/status', { online: true, since: '2026-12-14T18:00:00+01:00', version: '1' });
  put('p/notify/row/line-a/07', { notified: [{ recipient: 'mailto:ops@x', level: 1, at: '2026-12-14T18:01:00+01:00' }], waiting: 1 });
  put('p/notify/channel/mail', { ok: false, since: '2026-12-14T18:02:00+01:00', error: 'connection refused' });
  put('p/notify/channel/hook', { ok: true, since: '2026-12-14T18:02:00+01:00' });
  put('p/notify/held', { 'mailto:ops@x': 3, 'mailto:b@x': 0 });
  put('p/notify/event', { event: 'NOTIFY-SENT', time: '2026-12-14T18:01:00+01:00', station: 'line-a', row: '07', recipient: 'mailto:ops@x', text: 'sent' });
  assert.equal(store.stations.size, 0);
  assert.equal(store.events[0].key, 'p/notify');
  assert.equal(store.events[0].extra, ' (line-a 07) to mailto:ops@x');
  assert.deepEqual(store.notified('p/line-a', '07').notified, [{ recipient: 'mailto:ops@x', level: 1, at: '2026-12-14T18:01:00+01:00' }]);
  assert.equal(store.notified('p/line-a', '08'), null);
  const rows = () => store.siteRows().map((r) => `${r.what} ${r.name}: ${r.text}`);
  assert.deepEqual(rows(), ['channel failing mail: connection refused', 'notices held mailto:ops@x: 3 waiting past the flood bound']);
  put('p/notify/status', { online: false });
  clear('p/notify/channel/mail');
  put('p/notify/held', {});
  assert.deepEqual(rows(), ['notifier offline : gone without a clean stop']);
  assert.equal(store.siteRows()[0].since, '2026-12-14 18:40:02');
  assert.equal(store.malformed.count, 0);
});

test('every module the page loads is one node resolves, the build copies and the package check expects', async () => {
  const { readFile } = await import('node:fs/promises');
  const read = (path) => readFile(new URL(`../../${path}`, import.meta.url), 'utf8');
  const loaded = JSON.parse(/const modules = (\[[^\]]*\])/.exec(await read('console/loader.js'))[1].replaceAll("'", '"'));
  const imports = Object.keys(JSON.parse(await read('console/package.json')).imports).map((name) => name.slice(1));
  const copied = /set\(pages ([^)]*)\)/.exec(await read('console/CMakeLists.txt'))[1].split(/\s+/);
  const checked = /for page in ([^;]*);/.exec(await read('packaging/check-package.sh'))[1].split(/[\s\\]+/);
  assert.deepEqual([...imports].sort(), [...loaded].sort());
  for (const name of loaded) {
    assert.ok(copied.includes(`${name}.js`), `${name}.js is not copied`);
    assert.ok(checked.includes(`${name}.js`), `${name}.js is not in the package check`);
  }
  for (const page of copied) assert.ok(checked.includes(page), `${page} is not in the package check`);
  assert.ok(checked.includes('mqtt.min.js'));
});
