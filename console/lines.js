// The units' recent lines, bounded site-wide: the last 20,000 lines of all
// units together, at most 4 Mi characters of them (a few lines of 64 KiB
// cannot make the page hold more than about 8 MiB), and at most 500 per unit.
// Each unit has a store numbering its lines from 0 as they come; a ring of
// the site's last lines says whose each was, so that when the site's bound is
// reached the oldest line of the site goes, whichever unit had it.

export const MAX_UNIT_LINES = 500;
export const MAX_SITE_LINES = 20000;
export const MAX_SITE_CHARS = 4 * 1024 * 1024;

export class LineRing {
  constructor(limits = {}) {
    this.maxUnit = limits.unit ?? MAX_UNIT_LINES;
    this.maxLines = limits.lines ?? MAX_SITE_LINES;
    this.maxChars = limits.chars ?? MAX_SITE_CHARS;
    this.order = new Array(this.maxLines);
    this.oldest = 0;
    this.count = 0;
    this.chars = 0;
    this.changed = new Set();  // the unit stores whose kept lines changed
  }

  // A unit's store: `lines` the newest it keeps, `total` the number of lines
  // it ever had, `queued` its entries in the ring, `newest` the time of its
  // last line (ms) for telling a line heard already from a newer one.
  static store() { return { lines: [], total: 0, queued: 0, newest: 0 }; }

  push(kept, line, at = 0) {
    while (this.count === this.maxLines || (this.count > 0 && this.chars + line.length > this.maxChars)) this.dropOldest();
    kept.lines.push(line);
    kept.total += 1;
    if (at > kept.newest) kept.newest = at;
    this.chars += line.length;
    if (kept.lines.length > this.maxUnit) this.chars -= kept.lines.shift().length;
    this.order[(this.oldest + this.count) % this.maxLines] = kept;
    this.count += 1;
    kept.queued += 1;
    this.changed.add(kept);
  }

  // A store has `queued` entries in the ring, for its last `queued` lines; it
  // keeps the newest `lines.length` of them. So when its oldest entry leaves
  // the ring its oldest kept line goes with it, unless its own bound let that
  // line go already.
  dropOldest() {
    const oldest = this.order[this.oldest];
    this.order[this.oldest] = undefined;
    this.oldest = (this.oldest + 1) % this.maxLines;
    this.count -= 1;
    if (oldest.queued === oldest.lines.length) {
      this.chars -= oldest.lines.shift().length;
      this.changed.add(oldest);
    }
    oldest.queued -= 1;
  }
}
