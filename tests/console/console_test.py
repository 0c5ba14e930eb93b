#!/usr/bin/python3
"""The site console in a real browser: Debian's chromium driven by selenium,
against a mosquitto started here on 127.0.0.1 that serves the built console
(WebSockets and http_dir) and takes two headless stations on the unit
simulator. Exit status 77 (skipped) when the console has no MQTT client or
there is no browser, with one line saying why.

console_test.py BUILD_DIR STATION UNITSIM [SCREENSHOT]
"""
import os
import pathlib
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
    from selenium.webdriver.support.ui import WebDriverWait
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
        self.tcp, self.ws = free_port(), free_port()
        self.broker = None
        self.processes = {}
        users = self.dir / "users"
        for i, (name, password) in enumerate([("guard", "guard-pw"), ("viewer", "viewer-pw")]):
            subprocess.run(["mosquitto_passwd", "-b"] + (["-c"] if i == 0 else []) + [str(users), name, password],
                           check=True, capture_output=True)
        (self.dir / "acl").write_text(
            "user guard\ntopic read corvanta/v1/#\ntopic write corvanta/v1/+/+/cmd/ack\n"
            "topic write corvanta/v1/+/+/cmd/ack-all\ntopic write corvanta/v1/+/+/cmd/silence\n"
            "user viewer\ntopic read corvanta/v1/#\n")
        # Stations on their own listener; people on the console's, with a login.
        (self.dir / "mosquitto.conf").write_text(
            f"per_listener_settings true\nlog_dest file {self.dir}/mosquitto.log\nuser {pwd.getpwuid(os.getuid()).pw_name}\n"
            f"max_queued_messages 30000\n"
            f"listener {self.tcp} 127.0.0.1\nallow_anonymous true\n"
            f"listener {self.ws} 127.0.0.1\nprotocol websockets\nhttp_dir {CONSOLE}\n"
            f"allow_anonymous false\npassword_file {users}\nacl_file {self.dir}/acl\n")

    def start_broker(self):
        self.broker = subprocess.Popen(["mosquitto", "-c", str(self.dir / "mosquitto.conf")],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        assert wait_for(lambda: self._accepting(self.tcp) and self._accepting(self.ws), 10), "the broker did not start"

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
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1400,1300",
                         "--lang=en-GB"):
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
        cells = self.browser.find_elements(By.CSS_SELECTOR, f'#alarms tr[data-station="{key}"][data-row="{row}"] td')
        return [c.text for c in cells]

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

    def log_in(self, user, password):
        self.browser.find_element(By.ID, "login-user").clear()
        self.browser.find_element(By.ID, "login-user").send_keys(user)
        self.browser.find_element(By.ID, "login-password").send_keys(password)
        self.browser.find_element(By.ID, "login-submit").click()

    # --- the steps, in order: they share one site and one page ---
    def test_1_a_refused_login_is_said_and_the_right_one_connects(self):
        self.assertTrue(self.shows("connection", "The broker refused the login"), self.text("connection"))
        self.assertTrue(self.browser.find_element(By.ID, "login").is_displayed())
        self.log_in("guard", "wrong")
        self.assertTrue(self.shows("connection", "refused the login of guard"), self.text("connection"))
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
        self.assertEqual(row[6], "Fire zone 5")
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
        self.assertEqual(self.alarm_row("plant/line-a", "05")[7], "guard")
        self.assertTrue(wait_for(lambda: 'ack "05" from the site by "guard": carried out' in self.site.journal("line-a")),
                        self.site.journal("line-a"))
        # A station that takes no commands: refused, and why.
        self.browser.find_element(By.CSS_SELECTOR, '#stations tr[data-station="plant/line-b"] button').click()
        self.assertTrue(self.shows("command-outcome", "Acknowledge all at plant/line-b: refused: this station takes "
                                   "no commands (AcceptCommands is false)"), self.text("command-outcome"))
        self.assertIn('ack-all from the site by "guard": refused', self.site.journal("line-b"))

    def test_3b_a_viewer_sends_nothing_the_broker_lets_through_and_hears_no_answer(self):
        main = self.browser.current_window_handle
        self.browser.switch_to.new_window("tab")  # a tab of its own: a login of its own
        try:
            self.browser.get(f"http://127.0.0.1:{self.site.ws}/")
            self.assertTrue(self.shows("connection", "The broker refused the login"), self.text("connection"))
            self.log_in("viewer", "viewer-pw")
            self.assertTrue(self.shows("connection", "as viewer"), self.text("connection"))
            self.assertTrue(wait_for(lambda: self.station_state("plant/line-a") == "online"))
            silence = self.browser.find_elements(By.CSS_SELECTOR, '#stations tr[data-station="plant/line-a"] button')[1]
            silence.click()
            self.assertFalse(silence.is_enabled())  # it waits for the answer
            self.assertTrue(self.shows("command-outcome", "Silence at plant/line-a: no answer within 5 s", 8),
                            self.text("command-outcome"))
            self.assertTrue(silence.is_enabled())
            self.assertNotIn("viewer", self.site.journal("line-a"))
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

    def test_5_a_broker_restart_is_said_and_the_page_connects_again(self):
        self.site.kill_broker()
        self.assertTrue(self.shows("connection", "No connection to the broker"), self.text("connection"))
        self.site.start_broker()
        self.assertTrue(self.shows("connection", "Connected to", 20), self.text("connection"))
        # The broker kept nothing: the station still running publishes itself again.
        self.assertTrue(wait_for(lambda: self.station_state("plant/line-b") == "online", 20))
        self.assertTrue(wait_for(lambda: self.unit("plant/line-b", "09")[0] == "silent", 20))

    def test_6_malformed_payloads_are_counted_and_never_become_html(self):
        bad = [("plant/line-b/status", "{not json"), ("plant/line-b/unit/03/state", '{"unit":"x"}'),
               ("plant/line-c/alarm/07", '{"row":"07","unit":7,"state":"active-unacknowledged",'
                                        '"text":"<img src=x onerror=\\"document.title=1\\">"}')]
        for topic, payload in bad:
            subprocess.run(["mosquitto_pub", "-p", str(self.site.tcp), "-t", "corvanta/v1/" + topic, "-m", payload],
                           check=True)
        self.assertTrue(self.shows("malformed", "2 malformed messages ignored"), self.text("malformed"))
        self.assertTrue(wait_for(lambda: self.alarm_row("plant/line-c", "07") != []))
        self.assertEqual(self.alarm_row("plant/line-c", "07")[6], '<img src=x onerror="document.title=1">')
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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
