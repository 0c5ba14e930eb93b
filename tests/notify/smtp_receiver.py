#!/usr/bin/python3
"""Debian's aiosmtpd as the channels' mail server, on 127.0.0.1.

Every accepted message lands in the folder as NNNN.eml (as received), and,
as Python's own mail parser reads it, NNNN.subject (decoded), NNNN.text (the
decoded body), NNNN.headers (the header names, one a line), NNNN.rcpt and
NNNN.from; NNNN.done is written last. A file "ready" says the server listens. RCPT refuses busy@... (452) and
nobody@... (550).

  smtp_receiver.py PORT FOLDER [--starttls CERT KEY] [--smtps CERT KEY] [--login USER PASSWORD]
"""
import email
import email.policy
import os
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, folder = int(sys.argv[1]), sys.argv[2]
options = sys.argv[3:]
count = 0
lock = threading.Lock()


def write(name, data):
    path = os.path.join(folder, name)
    with open(path + ".tmp", "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8", "surrogateescape"))
    os.rename(path + ".tmp", path)


class Recorder:
    # A mailbox that is busy for now, and one that does not exist.
    async def handle_RCPT(self, server, session, envelope, address, options):
        if address.startswith("busy@"):
            return "452 Mailbox busy, try later"
        if address.startswith("nobody@"):
            return "550 No such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        with lock:
            count += 1
            stem = "%04d" % count
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        write(stem + ".eml", raw)
        write(stem + ".subject", str(message["Subject"] or ""))
        text = message.get_content() if not message.is_multipart() else ""
        write(stem + ".text", text.replace("\r\n", "\n"))
        write(stem + ".headers", "\n".join(message.keys()) + "\n")
        write(stem + ".rcpt", "\n".join(envelope.rcpt_tos) + "\n")
        write(stem + ".from", envelope.mail_from or "")
        write(stem + ".done", "")
        return "250 Message accepted for delivery"


def context(cert, key):
    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(cert, key)
    return tls


arguments = {}
implicit = None
i = 0
while i < len(options):
    if options[i] == "--starttls":
        arguments["tls_context"] = context(options[i + 1], options[i + 2])
        arguments["require_starttls"] = False
        i += 3
    elif options[i] == "--smtps":
        implicit = context(options[i + 1], options[i + 2])
        i += 3
    elif options[i] == "--login":
        user, password = options[i + 1].encode(), options[i + 2].encode()

        def check(server, session, envelope, mechanism, data):
            ok = isinstance(data, LoginPassword) and data.login == user and data.password == password
            return AuthResult(success=ok, handled=False)

        arguments["authenticator"] = check
        arguments["auth_required"] = True
        # Over SMTPS the whole session is TLS already.
        arguments["auth_require_tls"] = implicit is None
        i += 3
    else:
        sys.exit("unknown option " + options[i])

controller = Controller(Recorder(), hostname="127.0.0.1", port=port, ssl_context=implicit,
                        server_hostname="127.0.0.1", **arguments)
controller.start()
write("ready", "")
threading.Event().wait()
