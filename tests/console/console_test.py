#!/usr/bin/python3
"""The site console in a real browser: Debian's chromium driven by selenium,
against a mosquitto started here on 127.0.0.1 that serves the built console
(WebSockets and http_dir) and takes two headless stations on the unit
simulator. Exit status 77 (skipped) when the console has no MQTT client or
there is no browser, with one line saying why.

console_test.py BUILD_DIR STATION UNITSIM [SCREENSHOT]
"""
import json
import os
import pathlib
import re
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

BUILD, STATION, UNITSIM = (pathlib.Path(a) for a in sys.argv[1:4])
SCREENSHOT = pathlib.Path(sys.argv[4]) if len(sys.argv) > 4 else None
CONSOLE = BUILD / "console"
CHROMEDRIVER = "/usr/bin/chromedriver"
ISO_TIME = r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$"


def skip(why):
    print(f"console test skipped: {why}")
    sys.exit(77)


if not (CONSOLE / "mqtt.min.js").exists():
    reason = (CONSOLE / "UNAVAILABLE").read_text().strip() if (CONSOLE / "UNAVAILABLE").exists() else "not built"
    skip(f"the console has no MQTT client ({reason})")
if not os.path.exists(CHROMEDRIVER) or shutil.which("chromium") is None:
    skip("chromium and chromium-driver are not installed")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    skip("python3-selenium is not installed")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(condition, seconds=15, step=0.1):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(step)
    return condition()


class Site:
    """The broker, the simulators and the stations of one site, in a temporary folder."""

    def __init__(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="corvanta-console-"))
        self.tcp, self.ws, self.open_ws = free_port(), free_port(), free_port()
        self.broker = None
        self.processes = {}
        users = self.dir / "users"
        for i, (name, password) in enumerate([("guard", "guard-pw"), ("viewer", "viewer-pw")]):
            subprocess.run(["mosquitto_passwd", "-b"] + (["-c"] if i == 0 else []) + [str(users), name, password],
                           check=True, capture_output=True)
        # The roles as the shipped example sets them out, taken from its comments.
        example = (pathlib.Path(__file__).parents[2] / "console" / "mosquitto-console.conf").read_text()
        acl = example.split("# /etc/mosquitto/corvanta.acl", 1)[1]
        (self.dir / "acl").write_text("".join(line[4:] + "\n" for line in acl.splitlines() if line.startswith("#   ")))
        # Stations on their own listener; people on the console's, with a login.
        (self.dir / "mosquitto.conf").write_text(
            f"per_listener_settings true\nlog_dest file {self.dir}/mosquitto.log\nuser {pwd.getpwuid(os.getuid()).pw_name}\n"
            f"max_queued_messages 30000\n"
            f"listener {self.tcp} 127.0.0.1\nallow_anonymous true\n"
            f"listener {self.ws} 127.0.0.1\nprotocol websockets\nhttp_dir {CONSOLE}\n"
            f"allow_anonymous false\npassword_file {users}\nacl_file {self.dir}/acl\n"
            # A console anyone may read, where operators log in to act.
            f"listener {self.open_ws} 127.0.0.1\nprotocol websockets\nhttp_dir {CONSOLE}\n"
            f"allow_anonymous true\npassword_file {users}\nacl_file {self.dir}/open-acl\n")
        (self.dir / "open-acl").write_text("topic read corvanta/v1/#\n" + (self.dir / "acl").read_text())

    def start_broker(self):
        self.broker = subprocess.Popen(["mosquitto", "-c", str(self.dir / "mosquitto.conf")],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert wait_for(lambda: all(self._accepting(p) for p in (self.tcp, self.ws, self.open_ws)), 10), "the broker did not start"

    def kill_broker(self):
        self.broker.kill()
        self.broker.wait()

    @staticmethod
    def _accepting(port):
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", port)) == 0

    def start_station(self, name, scenario, accept=True):
        link = self.dir / f"{name}-com1"
        args = [str(UNITSIM), "--link", str(link), "--units", "00-09"]
        for line in scenario:
            args += ["-e", line]
        self.processes[name + "-sim"] = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert wait_for(lambda: link.exists(), 10)
        settings = self.dir / f"{name}.ini"
        settings.write_text(
            f"[Station]\nPort=1\n[Ports]\nCom1={link}\n[Logs]\nFolder={self.dir}/{name}-logs\n"
            f"[Supervision]\nSilentAfterSeconds=2\n[Units]\n05=Fire panel east\n"
            f"[Site]\nBroker=mqtt://127.0.0.1:{self.tcp}\nSite=plant\nStation={name}\nAcceptCommands={'true' if accept else 'false'}\n")
        self.processes[name] = subprocess.Popen([str(STATION), "--headless", "--settings", str(settings)],
                                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def kill(self, name):
        process = self.processes.pop(name)
        process.send_signal(signal.SIGKILL)
        process.wait()

    def journal(self, name):
        events = self.dir / f"{name}-logs" / "Events"
        return "".join(p.read_text(errors="replace") for p in sorted(events.glob("*"))) if events.exists() else ""

    def close(self):
        for process in self.processes.values():
            process.terminate()
        for process in self.processes.values():
            process.wait()
        if self.broker and self.broker.poll() is None:
            self.kill_broker()
        shutil.rmtree(self.dir, ignore_errors=True)


class ConsoleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = Site()
        cls.site.start_broker()
        cls.site.start_station("line-a", ['05 alarm-on "Fire zone 5"'])
        cls.site.start_station("line-b", ["09 wait 1", "09 stop", '03 line "Door 3 open"', "03 wait 1", "03 loop"],
                              accept=False)
        options = webdriver.ChromeOptions()
        # Audio without a person's gesture, and without a sound card: the tone is made, never heard.
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1400,1300",
                         "--lang=en-GB", "--autoplay-policy=no-user-gesture-required", "--mute-audio"):
            options.add_argument(argument)
        cls.browser = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        cls.browser.get(f"http://127.0.0.1:{cls.site.ws}/")

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.site.close()

    # --- what the page shows ---
    def text(self, element_id):
        return self.browser.find_element(By.ID, element_id).text

    def shows(self, element_id, part, seconds=15):
        return wait_for(lambda: part in self.text(element_id), seconds)

    def station_state(self, key):
        rows = self.browser.find_elements(By.CSS_SELECTOR, f'#stations tr[data-station="{key}"] td')
        return rows[1].text if rows else ""

    def unit(self, key, unit):
        cells = self.browser.find_elements(By.CSS_SELECTOR, f'.grid-station[data-station="{key}"] [data-unit="{unit}"]')
        if not cells:
            return None, ""
        return cells[0].get_attribute("data-condition"), cells[0].text.replace("\n", " ")

    def alarm_row(self, key, row):
        """A row's cells as shown, read in one go: the table is drawn afresh while messages come."""
        return self.browser.execute_script(
            "const r = [...document.querySelectorAll('#alarms tbody tr')]"
            ".find((tr) => tr.dataset.station === arguments[0] && tr.dataset.row === arguments[1]);"
            "return r ? [...r.cells].map((td) => td.innerText.trim()) : [];", key, row)

    def choose(self, key, unit):
        self.browser.find_element(By.CSS_SELECTOR, f'.grid-station[data-station="{key}"] [data-unit="{unit}"]').click()

    def lines(self):
        """The chosen unit's lines as shown, in one go: the list changes while lines come."""
        return self.browser.execute_script("return [...document.querySelectorAll('#lines li')].map((li) => li.textContent)")

    def publish(self, topic, retain=False):
        """mosquitto_pub sending each line of its input, in order and acknowledged, on one topic."""
        return subprocess.Popen(["mosquitto_pub", "-p", str(self.site.tcp), "-q", "1", "-t", "corvanta/v1/" + topic, "-l"]
                                + (["-r"] if retain else []), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                text=True)

    def bad_lines(self):
        """What the page shows in red as a fault, by element id."""
        return self.browser.execute_script(
            "return [...document.querySelectorAll('.bad')].filter((e) => e.offsetParent !== null).map((e) => e.id)")

    def button(self, css):
        return self.browser.find_element(By.CSS_SELECTOR, css)

    def log_in(self, user, password):
        self.browser.find_element(By.ID, "login-user").clear()
        self.browser.find_element(By.ID, "login-user").send_keys(user)
        self.browser.find_element(By.ID, "login-password").send_keys(password)
        self.browser.find_element(By.ID, "login-submit").click()

    # --- the steps, in order: they share one site and one page ---
    def test_1_a_refused_login_is_said_and_the_right_one_connects(self):
        # Before anyone tried, a broker that wants a login is no fault: nothing red.
        self.assertTrue(self.shows("connection", "wants a user name and a password"), self.text("connection"))
        self.assertTrue(self.browser.find_element(By.ID, "login").is_displayed())
        self.assertEqual(self.bad_lines(), [])
        self.assertEqual([e for e in self.browser.find_elements(By.CLASS_NAME, "as-of") if e.is_displayed()], [])
        self.assertEqual(self.browser.title, "Corvanta site console")
        self.log_in("guard", "wrong")
        self.assertTrue(self.shows("connection", "refused the login of guard"), self.text("connection"))
        self.assertEqual(sorted(self.bad_lines()), ["connection", "login-why"])
        self.log_in("guard", "guard-pw")
        self.assertTrue(self.shows("connection", "Connected to"), self.text("connection"))
        self.assertIn("as guard", self.text("connection"))
        self.assertFalse(self.browser.find_element(By.ID, "login").is_displayed())

    def test_2_stations_online_with_a_unit_in_alarm_and_a_silent_one(self):
        for key in ("plant/line-a", "plant/line-b"):
            self.assertTrue(wait_for(lambda: self.station_state(key) == "online"), key)
        self.assertTrue(wait_for(lambda: self.unit("plant/line-a", "05")[0] == "alarm"), self.unit("plant/line-a", "05"))
        self.assertEqual(self.unit("plant/line-a", "05")[1], "05 ▲ alarm")
        tip = self.browser.find_element(By.CSS_SELECTOR, '.grid-station[data-station="plant/line-a"] [data-unit="05"]')
        self.assertIn("Unit 05 Fire panel east: in alarm", tip.get_attribute("title"))
        self.assertTrue(wait_for(lambda: self.unit("plant/line-b", "09")[0] == "silent"), self.unit("plant/line-b", "09"))
        self.assertEqual(self.unit("plant/line-b", "09")[1], "09 ✕ silent")
        row = self.alarm_row("plant/line-a", "05")
        self.assertEqual(row[:4], ["plant/line-a", "05", "Fire panel east", "Active, not acknowledged"])
        self.assertEqual(row[7], "Fire zone 5")
        self.assertRegex(row[6], ISO_TIME)  # first since
        # A unit the station never heard is red "no answer yet", as the status window and the legend have it.
        self.assertEqual(self.unit("plant/line-a", "20"), ("red", "20 ✕ none"))
        self.assertIn("never heard", self.browser.find_element(By.CSS_SELECTOR, ".legend").text)
        self.assertTrue(wait_for(lambda: self.alarm_row("plant/line-b", "09-silent") != []))
        # A unit's recent lines, newest first, when it is chosen.
        self.browser.find_element(By.CSS_SELECTOR, '.grid-station[data-station="plant/line-b"] [data-unit="03"]').click()
        self.assertTrue(self.shows("lines", "Door 3 open"), self.text("lines"))
        self.assertEqual(self.text("lines-title"), "Recent lines of unit 03 at plant/line-b")

    def test_3_an_acknowledgement_from_the_page_reaches_the_station_with_the_broker_user(self):
        button = self.browser.find_element(By.CSS_SELECTOR, '#alarms tr[data-station="plant/line-a"][data-row="05"] button')
        button.click()
        self.assertTrue(self.shows("command-outcome", "Acknowledge 05 at plant/line-a: carried out"),
                        self.text("command-outcome"))
        self.assertTrue(wait_for(lambda: self.alarm_row("plant/line-a", "05")[3:4] == ["Active, acknowledged"]))
        self.assertEqual(self.alarm_row("plant/line-a", "05")[8], "guard")
        self.assertRegex(self.alarm_row("plant/line-a", "05")[9], ISO_TIME)  # acknowledged at
        self.assertTrue(wait_for(lambda: 'ack "05" from the site by "guard": carried out' in self.site.journal("line-a")),
                        self.site.journal("line-a"))
        # A station that takes no commands: refused, and why.
        self.browser.find_element(By.CSS_SELECTOR, '#stations tr[data-station="plant/line-b"] button').click()
        self.assertTrue(self.shows("command-outcome", "Acknowledge all at plant/line-b: refused: this station takes "
                                   "no commands (AcceptCommands is false)"), self.text("command-outcome"))
        self.assertIn('ack-all from the site by "guard": refused', self.site.journal("line-b"))

    def test_3b_a_viewer_is_told_the_broker_refused_its_command(self):
        main = self.browser.current_window_handle
        self.browser.switch_to.new_window("tab")  # a tab of its own: a login of its own
        try:
            self.browser.get(f"http://127.0.0.1:{self.site.ws}/")
            self.assertTrue(self.shows("connection", "wants a user name"), self.text("connection"))
            self.log_in("viewer", "viewer-pw")
            self.assertTrue(self.shows("connection", "as viewer"), self.text("connection"))
            self.assertTrue(wait_for(lambda: self.station_state("plant/line-a") == "online"))
            silence = self.browser.find_elements(By.CSS_SELECTOR, '#stations tr[data-station="plant/line-a"] button')[1]
            silence.click()
            # The broker's PUBACK refuses it (0x87 under its ACL): said at once, not as a silent station.
            self.assertTrue(self.shows("command-outcome", "Silence at plant/line-a: not allowed for viewer"),
                            self.text("command-outcome"))
            self.assertNotIn("no answer", self.text("command-outcome"))
            # Known now: the button says so instead of trying again.
            self.assertTrue(wait_for(lambda: not silence.is_enabled()))
            self.assertEqual(silence.get_attribute("title"), "not allowed for viewer")
            self.assertNotIn("viewer", self.site.journal("line-a"))
        finally:
            self.browser.close()
            self.browser.switch_to.window(main)

    def test_3c_a_broker_anyone_may_read_offers_a_login_to_act(self):
        main = self.browser.current_window_handle
        self.browser.switch_to.new_window("tab")
        try:
            self.browser.get(f"http://127.0.0.1:{self.site.open_ws}/")
            self.assertTrue(self.shows("connection", "without a login"), self.text("connection"))
            self.assertTrue(wait_for(lambda: self.station_state("plant/line-a") == "online"))
            self.assertFalse(self.browser.find_element(By.ID, "login").is_displayed())
            self.button("#login-open").click()
            self.log_in("guard", "guard-pw")
            self.assertTrue(self.shows("connection", "as guard"), self.text("connection"))
            self.assertFalse(self.button("#login-open").is_displayed())
        finally:
            self.browser.close()
            self.browser.switch_to.window(main)

    def test_4_a_killed_station_shows_offline_with_its_alarms_kept(self):
        if SCREENSHOT:
            SCREENSHOT.parent.mkdir(parents=True, exist_ok=True)
            self.browser.save_screenshot(str(SCREENSHOT))
        self.site.kill("line-a")
        self.assertTrue(wait_for(lambda: self.station_state("plant/line-a") == "offline"), self.station_state("plant/line-a"))
        self.assertIn("OFFLINE", self.browser.find_element(By.CSS_SELECTOR, '.grid-station[data-station="plant/line-a"] h3').text)
        self.assertEqual(self.alarm_row("plant/line-a", "05")[3], "Active, acknowledged — station offline")
        self.assertEqual(self.station_state("plant/line-b"), "online")
        cells = self.browser.find_elements(By.CSS_SELECTOR, '#stations tr[data-station="plant/line-a"] td')
        self.assertRegex(cells[2].text, ISO_TIME)  # since when it is known dead, in the page's one format
        self.assertEqual(cells[3].text, "gone without a clean stop")
        for button in cells[10].find_elements(By.TAG_NAME, "button"):
            self.assertFalse(button.is_enabled())
            self.assertEqual(button.get_attribute("title"), "station offline")

    def test_5_without_the_broker_nothing_reads_live_and_a_reconnect_rebuilds_it(self):
        stopped = time.monotonic()
        self.site.kill_broker()
        self.assertTrue(self.shows("connection", "No connection to the broker"), self.text("connection"))
        for key in ("plant/line-a", "plant/line-b"):
            self.assertTrue(wait_for(lambda: re.match(r"unknown since \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$",
                                                      self.station_state(key))), self.station_state(key))
        for section in ("stations-section", "alarms-section", "units-section"):
            element = self.browser.find_element(By.ID, section)
            self.assertIn("stale", element.get_attribute("class"))
            self.assertRegex(element.find_element(By.CLASS_NAME, "as-of").text, r"^As of \d{4}-\d\d-\d\d \d\d:\d\d:\d\d")
        self.assertTrue(self.browser.title.startswith("No connection since") or "No connection since" in self.browser.title,
                        self.browser.title)
        self.assertIn("station state unknown", self.alarm_row("plant/line-a", "05")[3])
        for button in self.browser.find_elements(By.CSS_SELECTOR, "#stations button, #alarms button"):
            self.assertFalse(button.is_enabled())
        # Twenty seconds without it: the page keeps trying and keeps saying so.
        time.sleep(max(0.0, 20 - (time.monotonic() - stopped)))
        self.assertTrue(self.station_state("plant/line-b").startswith("unknown since"))
        self.site.start_broker()
        self.assertTrue(self.shows("connection", "Connected to", 20), self.text("connection"))
        # The broker kept nothing: the station still running publishes itself again.
        self.assertTrue(wait_for(lambda: self.station_state("plant/line-b") == "online", 20))
        self.assertTrue(wait_for(lambda: self.unit("plant/line-b", "09")[0] == "silent", 20))
        # Rebuilt from what the broker holds: it kept nothing of the dead station.
        self.assertTrue(wait_for(lambda: self.alarm_row("plant/line-a", "05") == []))
        self.assertEqual(self.station_state("plant/line-a"), "unknown")
        self.assertNotIn("stale", self.browser.find_element(By.ID, "alarms-section").get_attribute("class"))
        self.assertNotIn("No connection", self.browser.title)

    def test_6_malformed_payloads_are_counted_and_never_become_html(self):
        bad = [("plant/line-b/status", "{not json"), ("plant/line-b/unit/03/state", '{"unit":"x"}'),
               ("plant/line-c/alarm/07", '{"row":"07","unit":7,"state":"active-unacknowledged",'
                                        '"text":"<img src=x onerror=\\"document.title=1\\">"}')]
        for topic, payload in bad:
            subprocess.run(["mosquitto_pub", "-p", str(self.site.tcp), "-t", "corvanta/v1/" + topic, "-m", payload],
                           check=True)
        self.assertTrue(self.shows("malformed", "2 malformed messages ignored"), self.text("malformed"))
        self.assertTrue(wait_for(lambda: self.alarm_row("plant/line-c", "07") != []))
        self.assertEqual(self.alarm_row("plant/line-c", "07")[7], '<img src=x onerror="document.title=1">')
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "#alarms img"), [])
        self.assertEqual(self.station_state("plant/line-b"), "online")

    def send(self, topic, payloads, retain=False):
        process = self.publish(topic, retain)
        process.communicate("".join(p + "\n" for p in payloads))
        self.assertEqual(process.returncode, 0)

    def test_7_a_unit_keeps_its_last_500_lines_and_the_site_its_last_20000(self):
        send = self.send
        self.site.kill("line-b")  # its own lines would come between ours
        send("plant/line-x/status", ['{"online":true,"range":"00-63"}'], retain=True)
        send("plant/line-x/unit/01/line", [f'{{"text":"early {i}"}}' for i in range(600)])
        self.choose("plant/line-x", "01")
        self.assertTrue(wait_for(lambda: self.lines()[:1] == [" early 599"]), self.lines()[:3])
        kept = self.lines()
        self.assertEqual((len(kept), kept[-1]), (500, " early 100"))

        # 19,900 lines more, elsewhere: the 100 the unit's own bound let go
        # leave first, then 400 of the 500 it kept.
        flood = [self.publish(f"plant/line-x/unit/{unit:02d}/line") for unit in range(10, 50)]
        for process in flood:
            process.communicate("".join(f'{{"text":"flood {i}"}}\n' for i in range(497)))
        send("plant/line-x/unit/50/line", [f'{{"text":"last {i}"}}' for i in range(20)])
        self.choose("plant/line-x", "50")
        self.assertTrue(wait_for(lambda: self.lines()[:1] == [" last 19"], 60), self.lines()[:3])
        self.assertEqual(len(self.lines()), 20)
        self.choose("plant/line-x", "01")
        self.assertTrue(wait_for(lambda: self.lines()[-1:] == [" early 500"]), self.lines()[-3:])
        self.assertEqual(self.lines(), [f" early {i}" for i in range(599, 499, -1)])

    def pub(self, topic, payload, retain=True):
        subprocess.run(["mosquitto_pub", "-p", str(self.site.tcp), "-q", "1", "-t", "corvanta/v1/" + topic,
                        "-m", json.dumps(payload)] + (["-r"] if retain else []), check=True)

    def test_8_what_a_station_and_the_notifier_add_shows_where_it_belongs(self):
        row = lambda name, **extra: dict({"row": name, "unit": None, "kind": name, "state": "active-unacknowledged",
                                          "since": "2026-12-14T18:05:00+01:00", "text": name, "count": 1,
                                          "firstSince": "2026-12-14T18:05:00+01:00"}, **extra)
        self.pub("plant/line-z/status", {"online": True, "since": "2026-12-14T18:00:00+01:00", "port": "Com 1",
                                         "range": "00-31", "run": "r1"})
        self.pub("plant/line-z/unit/04/state", {"unit": 4, "indicator": "yellow", "silent": False, "alarm": False,
                                                "name": "Pump", "since": "2026-12-14T18:01:00+01:00", "lastAnswer": None})
        self.pub("plant/line-z/alarm/polling-stalled", row("polling-stalled"))
        self.pub("plant/line-z/alarm/log", row("log", since="2026-12-14T18:06:00+01:00"))
        self.pub("plant/line-z/conflict/r2", {"run": "r2", "holderRun": "r1", "host": "box2", "port": "Com 2",
                                              "pid": 1234, "since": "2026-12-14T18:02:00+01:00"})
        self.pub("plant/notify/status", {"online": False})
        self.pub("plant/notify/channel/mail", {"ok": False, "since": "2026-12-14T18:03:00+01:00", "error": "connection refused"})
        self.pub("plant/notify/row/line-z/log", {"notified": [{"recipient": "mailto:ops@x", "level": 1,
                                                               "at": "2026-12-14T18:07:00+01:00"}], "waiting": 0})
        self.assertTrue(wait_for(lambda: self.alarm_row("plant/line-z", "log")[10:11] == [
            "mailto:ops@x (level 1) 2026-12-14 18:07:00"]), self.alarm_row("plant/line-z", "log"))
        note = self.browser.find_elements(By.CSS_SELECTOR, '#stations tr[data-station="plant/line-z"] td')[3].text
        self.assertEqual(note, "Conflict: another station under this name (run r2, on box2, Com 2, pid 1234) since "
                               "2026-12-14 18:02:00; it publishes nothing while run r1 is online")
        self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, '#stations tr[data-station="plant/notify"]'), [])
        site_rows = self.browser.execute_script(
            "return [...document.querySelectorAll('#alarms tr.site-row')].map((tr) => [...tr.cells].map((td) => td.innerText.trim()))")
        self.assertEqual([r[:4] + r[7:8] for r in site_rows],
                         [["plant (notifier)", "site", "", "notifier offline", "gone without a clean stop"],
                          ["plant (notifier)", "site", "mail", "channel failing", "connection refused"]])
        # Rows of the station itself, acknowledgeable as any other.
        for name in ("log", "polling-stalled"):
            self.assertEqual(self.alarm_row("plant/line-z", name)[1], "station")
            ack = self.button(f'#alarms tr[data-station="plant/line-z"][data-row="{name}"] button')
            self.assertTrue(ack.is_enabled())
        tip = self.button('.grid-station[data-station="plant/line-z"] [data-unit="04"]').get_attribute("title")
        self.assertEqual(tip, "Unit 04 Pump: answered, nothing to report; since 2026-12-14 18:01:00")

        # Filters: by station, then by state.
        Select(self.browser.find_element(By.ID, "filter-station")).select_by_value("plant/line-z")
        shown = lambda: self.browser.execute_script(
            "return [...document.querySelectorAll('#alarms tbody tr')].map((tr) => tr.dataset.station || 'site')")
        self.assertTrue(wait_for(lambda: shown() == ["plant/line-z", "plant/line-z"]), shown())
        self.assertFalse(self.button('.grid-station[data-station="plant/line-c"]').is_displayed())
        Select(self.browser.find_element(By.ID, "filter-state")).select_by_value("acknowledged")
        self.assertTrue(wait_for(lambda: shown() == []), shown())
        Select(self.browser.find_element(By.ID, "filter-station")).select_by_value("")
        Select(self.browser.find_element(By.ID, "filter-state")).select_by_value("all")
        self.assertTrue(wait_for(lambda: "site" in shown() and "plant/line-c" in shown()), shown())

    def test_9_an_alarm_sounds_and_flashes_until_muted_and_again_at_the_next_new_one(self):
        body = self.browser.find_element(By.TAG_NAME, "body")
        self.assertTrue(wait_for(lambda: body.get_attribute("data-alarm") == "sounding"))
        self.assertTrue(wait_for(lambda: self.browser.title.startswith("▲")), self.browser.title)
        self.assertTrue(wait_for(lambda: not self.browser.title.startswith("▲")), self.browser.title)  # it flashes
        self.assertTrue(wait_for(lambda: int(body.get_attribute("data-beeps") or 0) >= 2), body.get_attribute("data-beeps"))
        self.button("#mute").click()
        self.assertTrue(wait_for(lambda: body.get_attribute("data-alarm") == "muted"))
        self.assertIn("muted until the next new alarm", self.text("alert"))
        self.assertRegex(self.browser.title, r"^\(\d+\) Corvanta site console$")
        self.pub("plant/line-z/alarm/07", dict(row="07", unit=7, state="active-unacknowledged", text="Smoke",
                                               since="2026-12-14T18:09:00+01:00", count=1))
        self.assertTrue(wait_for(lambda: body.get_attribute("data-alarm") == "sounding"))

    def test_9b_a_reload_asks_for_the_password_and_shows_the_last_events_and_lines_of_recent(self):
        self.pub("plant/line-z/recent", {
            "events": [{"seq": 1, "run": "r1", "time": "2026-12-14T18:00:00+01:00", "event": "STATION-START",
                        "unit": None, "text": "from recent"}],
            "lines": [{"unit": 4, "text": "a line from recent", "time": "2026-12-14T18:00:01+01:00"}]})
        self.assertNotIn("guard-pw", self.browser.execute_script("return JSON.stringify(sessionStorage)"))
        self.browser.get(f"http://127.0.0.1:{self.site.ws}/")
        self.assertTrue(self.shows("connection", "wants a user name"), self.text("connection"))
        self.assertEqual(self.browser.find_element(By.ID, "login-user").get_attribute("value"), "guard",
                         self.browser.execute_script("return JSON.stringify(sessionStorage)"))
        self.log_in("guard", "guard-pw")
        self.assertTrue(self.shows("events", "2026-12-14 18:00:00 plant/line-z STATION-START from recent"), self.text("events"))
        self.assertTrue(wait_for(lambda: self.unit("plant/line-z", "04")[0] == "yellow"))
        self.choose("plant/line-z", "04")
        self.assertTrue(wait_for(lambda: self.lines() == ["2026-12-14 18:00:01 a line from recent"]), self.lines())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
