// Times and small texts as the whole page writes them. Every time on the page
// is one format, "YYYY-MM-DD HH:MM:SS", whether a station wrote it (RFC 3339,
// shown in the station's own local time, as its journal has it) or the page
// took it from the browser's clock (a death heard of, the broker lost).

const RFC3339 = /^(\d{4}-\d\d-\d\d)[T ](\d\d:\d\d:\d\d)(\.\d+)?(Z|[+-]\d\d:\d\d)?$/;

export function timeText(value) {
  if (typeof value !== 'string' || value === '') return '';
  const m = RFC3339.exec(value);
  return m ? `${m[1]} ${m[2]}` : value;
}

const two = (n) => String(n).padStart(2, '0');

// The browser's own clock, in the same format.
export function clockText(ms) {
  const d = new Date(ms);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
    `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

// Milliseconds since the epoch for ordering, 0 for what is not a time.
export function timeValue(value) {
  const ms = typeof value === 'string' ? Date.parse(value) : NaN;
  return Number.isFinite(ms) ? ms : 0;
}

export const unitText = (unit) => String(unit).padStart(2, '0');
export const text = (value) => (typeof value === 'string' ? value : '');
export const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
export const isUnit = (value) => Number.isInteger(value) && value >= 0 && value <= 63;
