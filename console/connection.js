// The page's one connection to the broker that served it (MQTT 5 over
// WebSockets), its own backoff, the login, and the commands with their answers.
//
// The password is kept in this module's memory only, never in the browser's
// storage: a reload asks for it again (the browser's password manager may
// fill it in). Only the user name is remembered for the tab, to fill the form.

const FIRST_BACKOFF_MS = 1000;
const LONGEST_BACKOFF_MS = 30000;
export const ANSWER_MS = 5000;
// CONNACK reason codes of a refused login (MQTT 3.1.1 and 5).
const LOGIN_REFUSED = new Set([4, 5, 134, 135]);

export class Link {
  // `on` is what the page does: connected(), lost(), message(topic, bytes, packet),
  // say(text, bad), askLogin(why, bad).
  constructor(mqtt, url, host, on) {
    this.mqtt = mqtt;
    this.url = url;
    this.host = host;
    this.on = on;
    this.client = null;
    this.backoff = FIRST_BACKOFF_MS;
    this.retryTimer = null;
    this.login = null;      // {username, password}, in memory
    this.tried = false;     // whether anyone gave a login yet
    this.user = '';
  }

  get connected() { return !!(this.client && this.client.connected); }

  logIn(username, password) {
    this.login = { username, password };
    this.tried = true;
    try { sessionStorage.setItem('corvanta.user', username); } catch (e) { /* a tab without storage */ }
    this.backoff = FIRST_BACKOFF_MS;
    this.connect();
  }

  static rememberedUser() {
    try { return sessionStorage.getItem('corvanta.user') || ''; } catch (e) { return ''; }
  }

  connect() {
    clearTimeout(this.retryTimer);
    if (this.client) {
      this.client.removeAllListeners();
      this.client.on('error', () => {});
      this.client.end(true);
    }
    this.user = this.login ? this.login.username : '';
    const as = this.user ? ` as ${this.user}` : '';
    this.on.say(`Connecting to ${this.host}${as}…`);
    const options = {
      protocolVersion: 5,
      reconnectPeriod: 0,  // the page's own backoff below
      connectTimeout: 10000,
      clean: true,
      clientId: `corvanta-console-${Math.random().toString(16).slice(2, 10)}`,
    };
    if (this.login) {
      options.username = this.login.username;
      options.password = this.login.password;
    }
    let refused = false;
    const c = this.mqtt.connect(this.url, options);
    this.client = c;
    c.on('connect', () => {
      this.backoff = FIRST_BACKOFF_MS;
      this.on.say(`Connected to ${this.host}${this.user ? ` as ${this.user}` : ' without a login'}`);
      this.on.connected();
      c.subscribe(this.on.topics, { qos: 1 });
    });
    c.on('message', (topic, bytes, packet) => this.on.message(topic, bytes, packet));
    c.on('error', (error) => {
      if (!LOGIN_REFUSED.has(error && error.code)) return;
      refused = true;
      // Before anyone gave a login, a broker that wants one is no fault.
      if (!this.tried) {
        this.on.say(`The broker at ${this.host} wants a user name and a password`);
        this.on.askLogin('Log in with your user name and password for this site\'s broker.', false);
      } else {
        this.on.say(`The broker refused the login${this.user ? ` of ${this.user}` : ''}: ${error.message}`, true);
        this.on.askLogin('The broker refused this user name or password.', true);
      }
    });
    c.on('close', () => {
      if (c !== this.client) return;
      this.on.lost();
      if (refused) return;  // the next try is the operator's, with a login
      const seconds = Math.round(this.backoff / 1000);
      this.on.say(`No connection to the broker at ${this.host}; trying again in ${seconds} s`, true);
      this.retryTimer = setTimeout(() => this.connect(), this.backoff);
      this.backoff = Math.min(this.backoff * 2, LONGEST_BACKOFF_MS);
    });
  }

  // QoS 1: the broker's PUBACK says whether it took the message; an MQTT 5
  // broker refusing it (its ACL: 0x87, not authorized) gives a reason code.
  publish(topic, payload, done) {
    this.client.publish(topic, payload, { qos: 1, retain: false }, (error) => {
      done(error && Number.isInteger(error.code) && error.code >= 0x80 ? error.code : 0, error);
    });
  }
}

// Commands to the stations: each waits for the station's answer on cmd/result
// (matched by its id), the broker's refusal, or 5 s.
export class Commands {
  constructor(link, root, show) {
    this.link = link;
    this.root = root;
    this.show = show;            // show(key, what, result, kind, buttons)
    this.pending = new Map();    // id -> {key, what, timer, buttons}
    this.refused = new Set();    // "station command" this login may not send
    this.count = 0;
  }

  static describe(key, command, row) {
    if (command === 'ack') return `Acknowledge ${row} at ${key}`;
    if (command === 'ack-all') return `Acknowledge all at ${key}`;
    return `Silence at ${key}`;
  }

  isRefused(key, command) { return this.refused.has(`${key} ${command}`); }

  // A new login may have other rights.
  loggedIn() { this.refused.clear(); }

  send(key, command, row, button) {
    const what = Commands.describe(key, command, row);
    if (!this.link.connected) {
      this.show(key, what, 'not sent: no broker', 'none', []);
      return;
    }
    this.count += 1;
    const id = `${Date.now().toString(36)}-${this.count}`;
    const payload = { by: this.link.user || 'console', id };
    if (command === 'ack') payload.row = row;
    // The button waits for the answer; the station answers each command once.
    const waiting = { key, what, buttons: button ? [button] : [] };
    for (const b of waiting.buttons) {
      b.disabled = true;
      b.dataset.waiting = '1';
    }
    waiting.timer = setTimeout(() => this.settle(id, `no answer within ${ANSWER_MS / 1000} s`, 'none'), ANSWER_MS);
    this.pending.set(id, waiting);
    this.show(key, what, 'waiting for the station…', 'waiting', []);
    this.link.publish(`${this.root}${key}/cmd/${command}`, JSON.stringify(payload), (reason) => {
      if (!reason) return;
      this.refused.add(`${key} ${command}`);
      const code = `0x${reason.toString(16).padStart(2, '0')}`;
      this.settle(id, `not allowed for ${this.link.user || 'a page without a login'} (the broker refused it: ${code})`, 'refused');
    });
  }

  settle(id, result, kind) {
    const waiting = this.pending.get(id);
    if (!waiting) return;
    clearTimeout(waiting.timer);
    this.pending.delete(id);
    for (const b of waiting.buttons) {
      delete b.dataset.waiting;
      b.disabled = false;
    }
    this.show(waiting.key, waiting.what, result, kind, waiting.buttons);
  }

  // The station's answer; someone else's command is not ours to show.
  result(key, v) {
    const waiting = this.pending.get(typeof v.id === 'string' ? v.id : '');
    if (!waiting || waiting.key !== key) return;
    this.settle(v.id, v.ok ? 'carried out' : `refused: ${typeof v.reason === 'string' ? v.reason : ''}`, v.ok ? 'ok' : 'refused');
  }

  // A command waiting when the connection goes gets no answer on it.
  failAll() {
    for (const id of [...this.pending.keys()]) this.settle(id, 'no answer: the connection to the broker went', 'none');
  }
}
