// What the page shows of the store's state, as words and rows: pure
// functions of it, so that node tests them as the page draws them.
import { unacknowledged } from '#store';
import { timeText, timeValue } from '#format';

export const STATE_FILTERS = {
  all: () => true,
  'to-acknowledge': (a) => a.state !== 'active-acknowledged',
  active: (a) => a.state.startsWith('active-'),
  acknowledged: (a) => a.state === 'active-acknowledged',
  returned: (a) => a.state === 'returned-unacknowledged',
};

// Where an alarm row stands: a unit's number, or the line, or the station itself.
export function rowPlace(row) {
  if (/^\d\d/.test(row)) return row.slice(0, 2);
  return row.startsWith('line-') ? 'line' : 'station';
}

// A station as the page can vouch for it: without the broker, nothing is known.
export function stationView(store, s) {
  if (!store.link.connected) return { state: 'unknown', since: store.link.lostAt || '', note: 'no connection to the broker' };
  const st = s.status;
  if (!st) return { state: 'unknown', since: '', note: '' };
  if (st.online) return { state: 'online', since: timeText(st.since), note: '' };
  return { state: 'offline', since: timeText(st.since),
           note: st.clean ? `stopped${st.reason ? `: ${st.reason}` : ''}` : 'gone without a clean stop' };
}

export function conflictText(s) {
  return [...s.conflicts.values()].map((c) => {
    const where = [c.host && `on ${c.host}`, c.port, c.pid !== null && `pid ${c.pid}`].filter(Boolean).join(', ');
    return `Conflict: another station under this name (run ${c.run}${where ? `, ${where}` : ''}) ` +
      `since ${timeText(c.since)}; it publishes nothing while run ${c.holderRun || '?'} is online`;
  }).join('; ');
}

// Why commands to this station cannot be sent now, or '' when they can.
export function commandBlock(store, s) {
  if (!store.link.connected) return 'no connection to the broker';
  return s && s.status && s.status.online ? '' : 'station offline';
}

// The site's alarm rows sorted as the Alarm Summary sorts them: the rows to
// acknowledge first, newest first; then the acknowledged, newest first.
export function alarmRows(store, filter = {}) {
  const wanted = STATE_FILTERS[filter.state || 'all'] || STATE_FILTERS.all;
  const rows = [];
  for (const s of store.stations.values()) {
    if (filter.station && s.key !== filter.station) continue;
    for (const a of s.alarms.values()) if (wanted(a)) rows.push({ s, a, at: timeValue(a.since) });
  }
  rows.sort((x, y) => (unacknowledged(y.a.state) - unacknowledged(x.a.state)) || (y.at - x.at) ||
    (x.s.key < y.s.key ? -1 : x.s.key > y.s.key ? 1 : 0) || (x.a.row < y.a.row ? -1 : 1));
  return rows;
}
