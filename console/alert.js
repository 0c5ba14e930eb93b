// The page's alarm: a tone and a flashing title while a row is active and
// unacknowledged, until an operator mutes it; a mute lasts until the next new
// alarm, as the desk's Silence does. The tone is made here (WebAudio), with
// no sound file to fetch; a browser that holds audio back until someone
// touches the page gets it at the first click or key.

const BEEP_S = 0.25;
const PERIOD_MS = 1000;

export class Alert {
  constructor(store, baseTitle) {
    this.store = store;
    this.baseTitle = baseTitle;
    this.mutedAt = 0;       // the store's count of new alarms when muted
    this.timer = null;
    this.flash = false;
    this.shown = '';
    this.audio = null;
    this.beeps = 0;
    const wake = () => { if (this.audio && this.audio.state === 'suspended') this.audio.resume().catch(() => {}); };
    document.addEventListener('click', wake, true);
    document.addEventListener('keydown', wake, true);
    document.getElementById('mute').addEventListener('click', () => this.mute());
  }

  mute() {
    this.mutedAt = this.store.newAlarms;
    this.update();
  }

  get sounding() { return this.store.toAcknowledge() > 0 && this.store.newAlarms > this.mutedAt; }

  update() {
    const n = this.store.toAcknowledge();
    const sounding = this.sounding;
    // Called every frame: only what differs is written, as a write costs a style pass.
    const shown = `${n} ${sounding}`;
    if (shown === this.shown) {
      this.title(n);
      return;
    }
    this.shown = shown;
    const bar = document.getElementById('alert');
    bar.hidden = n === 0;
    bar.classList.toggle('sounding', sounding);
    document.getElementById('mute').disabled = !sounding;
    const words = `${n} alarm${n === 1 ? '' : 's'} to acknowledge`;
    const said = `${words}${sounding ? '' : n ? ' (muted until the next new alarm)' : ''}`;
    const line = document.getElementById('alert-text');
    if (line.textContent !== said) line.textContent = said;
    document.body.dataset.alarm = sounding ? 'sounding' : n ? 'muted' : '';
    if (sounding && !this.timer) {
      this.timer = setInterval(() => this.tick(), PERIOD_MS);
      this.tick();
    } else if (!sounding && this.timer) {
      clearInterval(this.timer);
      this.timer = null;
      this.flash = false;
    }
    this.title(n);
  }

  title(n) {
    const link = this.store.link;
    const base = link.lostAt === null ? this.baseTitle : `No connection since ${link.lostAt || '…'} — ${this.baseTitle}`;
    const shown = this.flash ? `▲ ${n} ALARM${n === 1 ? '' : 'S'} — ${base}` : n ? `(${n}) ${base}` : base;
    if (document.title !== shown) document.title = shown;
  }

  tick() {
    this.flash = !this.flash;
    this.title(this.store.toAcknowledge());
    this.beep();
  }

  beep() {
    try {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      if (!this.audio) this.audio = new Context();
      if (this.audio.state !== 'running') return;
      const t = this.audio.currentTime;
      const tone = this.audio.createOscillator();
      const level = this.audio.createGain();
      tone.frequency.value = 880;
      level.gain.setValueAtTime(0.2, t);
      level.gain.setValueAtTime(0, t + BEEP_S);
      tone.connect(level).connect(this.audio.destination);
      tone.start(t);
      tone.stop(t + BEEP_S);
      this.beeps += 1;
      document.body.dataset.beeps = String(this.beeps);
    } catch (e) {
      // No audio here: the title and the bar still say it.
    }
  }
}
