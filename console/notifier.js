// What a site's notifier (corvanta-notify, under <site>/notify/) published: its
// status, the channels that fail, the notices held back past its flood bound,
// and per alarm row whom it told. Bounded like the rows it speaks of.
import { clockText, isObject, text } from '#format';

export const MAX_NOTIFIED_ROWS = 10000;
export const MAX_CHANNELS = 100;
export const MAX_NOTIFIED = 20;

export class Notifier {
  constructor() {
    this.status = null;
    this.channels = new Map();  // name -> {ok, since, error}
    this.held = new Map();      // recipient -> notices waiting
    this.rows = new Map();      // "station/row" -> {notified, waiting}
  }

  // `rest` the topic below notify/; false for a payload that is not what it should be.
  receive(rest, v, now) {
    const [what, a, b] = rest;
    if (what === 'status' && rest.length === 1) {
      if (typeof v.online !== 'boolean') return false;
      // Its last will says no time: then the page's own, unless it only found it retained.
      const since = text(v.since) || (this.status && this.status.online === v.online ? this.status.since : clockText(now));
      this.status = { online: v.online, clean: v.clean === true, since };
    } else if (what === 'row' && rest.length === 3) {
      if (!Array.isArray(v.notified)) return false;
      if (!this.rows.has(`${a}/${b}`) && this.rows.size >= MAX_NOTIFIED_ROWS) return true;
      const notified = v.notified.filter((r) => isObject(r) && typeof r.recipient === 'string').slice(-MAX_NOTIFIED)
        .map((r) => ({ recipient: r.recipient, level: Number.isInteger(r.level) ? r.level : null, at: text(r.at) }));
      this.rows.set(`${a}/${b}`, { notified, waiting: Number.isInteger(v.waiting) ? v.waiting : 0 });
    } else if (what === 'channel' && rest.length === 2) {
      if (typeof v.ok !== 'boolean') return false;
      if (!this.channels.has(a) && this.channels.size >= MAX_CHANNELS) return true;
      this.channels.set(a, { ok: v.ok, since: text(v.since), error: text(v.error) });
    } else if (what === 'held' && rest.length === 1) {
      const held = Object.entries(v).filter(([, count]) => Number.isInteger(count) && count > 0);
      this.held = new Map(held.slice(0, MAX_CHANNELS));
    }
    return true;
  }

  cleared(rest) {
    const [what, a, b] = rest;
    if (what === 'status') this.status = null;
    else if (what === 'row') this.rows.delete(`${a}/${b}`);
    else if (what === 'channel') this.channels.delete(a);
    else if (what === 'held') this.held.clear();
  }

  // Its rows on the site's table: the notifier gone, a channel failing, notices held back.
  siteRows(site) {
    const rows = [];
    if (this.status && !this.status.online) {
      rows.push({ site, what: 'notifier offline', name: '', since: this.status.since,
                  text: this.status.clean ? 'stopped' : 'gone without a clean stop' });
    }
    for (const [name, c] of this.channels) {
      if (!c.ok) rows.push({ site, what: 'channel failing', name, since: c.since, text: c.error });
    }
    for (const [recipient, count] of this.held) {
      rows.push({ site, what: 'notices held', name: recipient, since: '', text: `${count} waiting past the flood bound` });
    }
    return rows;
  }
}
