#!/usr/bin/env python3
"""Writes the demo board: demo/database.cfg and demo/main.cfg.

Every conference here is made up. The output is deterministic, so running
this again reproduces the committed files byte for byte.
"""

import os
import struct
import sys

RECORD_SIZE = 131
MAIN_CONFIG_SIZE = 358

# handle kinds: 0 "Handle", 1 "Real Name", 2 "Anonimous"
HANDLE, REAL_NAME, ANONYMOUS = 0, 1, 2

# (long name, QWK number, type letter, file name, handle kind, network-validated)
CONFERENCES = [
    ("Main Board", 0, "P", "MAIN", HANDLE, False),
    ("Sysop Announcements", 1, "R", "NEWS", REAL_NAME, False),
    ("New User Questions", 2, "P", "NEWUSER", HANDLE, False),
    ("Board Suggestions", 3, "P", "SUGGEST", REAL_NAME, False),
    ("Confessions Corner", 4, "P", "CONFESS", ANONYMOUS, False),
    ("Modem Tuning Tips", 10, "E", "MODEMS", HANDLE, True),
    ("Offline Reader Help", 11, "E", "OLRHELP", HANDLE, True),
    ("Door Game Scores", 12, "L", "DOORS", HANDLE, False),
    ("Star Trader Strategy Hall", 13, "L", "STRADER", HANDLE, False),
    ("Programming in Assembly", 20, "E", "ASMPROG", REAL_NAME, True),
    ("Pascal Programmers Guild", 21, "E", "PASCAL", REAL_NAME, True),
    ("Batch File Wizards", 22, "P", "BATCH", HANDLE, False),
    ("Hardware Swap Meet", 30, "M", "SWAPMEET", REAL_NAME, False),
    ("Retro Computing Lounge", 31, "E", "RETRO", HANDLE, True),
    ("Shareware Reviews", 32, "P", "SHAREREV", HANDLE, False),
    ("Virus Alerts and Cures", 33, "R", "VIRUSAL", REAL_NAME, True),
    ("Amateur Radio Chat", 40, "E", "HAMRADIO", REAL_NAME, True),
    ("Weather Watchers", 41, "P", "WEATHER", HANDLE, False),
    ("Astronomy After Dark", 42, "E", "STARS", HANDLE, True),
    ("Model Railroads", 43, "P", "TRAINS", REAL_NAME, False),
    ("Gardening and Greenhouses", 44, "P", "GARDEN", HANDLE, False),
    ("Kitchen Recipes Swap", 45, "P", "RECIPES", HANDLE, False),
    ("Fishing Reports", 46, "L", "FISHING", HANDLE, False),
    ("Local Events Calendar", 50, "L", "EVENTS", REAL_NAME, False),
    ("County Politics Debate", 51, "M", "POLITICS", REAL_NAME, False),
    ("Help Wanted and Jobs", 52, "L", "JOBS", REAL_NAME, False),
    ("For Sale - Anything Goes", 53, "L", "FORSALE", HANDLE, False),
    ("Science Fiction Books", 60, "E", "SCIFI", HANDLE, True),
    ("Movie Night Reviews", 61, "P", "MOVIES", HANDLE, False),
    ("Music Makers Studio", 62, "P", "MUSIC", HANDLE, False),
    ("Role Playing Adventures", 63, "P", "RPG", HANDLE, False),
    ("Chess by Mail", 64, "E", "CHESS", REAL_NAME, True),
    ("Poetry and Short Stories", 65, "P", "POETRY", ANONYMOUS, False),
    ("Late Night Rants", 66, "P", "RANTS", ANONYMOUS, False),
    ("Health and Fitness", 70, "P", "HEALTH", HANDLE, False),
    ("Parents Support Circle", 71, "M", "PARENTS", ANONYMOUS, False),
    ("Students Study Hall", 72, "P", "STUDY", HANDLE, False),
    ("Classic Cars Garage", 73, "E", "CARS", REAL_NAME, True),
    ("Pets and Critters", 74, "P", "PETS", HANDLE, False),
    ("Travel Tales", 75, "P", "TRAVEL", HANDLE, False),
    ("Net Mail Routing", 100, "N", "NETMAIL", REAL_NAME, True),
    ("Echo Coordinators Desk", 101, "N", "ECHOCORD", REAL_NAME, True),
    ("Inter-Board Chatter", 1200, "N", "INTERBBS", HANDLE, True),
    ("Sysops Only", 9000, "R", "SYSOPS", REAL_NAME, True),
    ("Test Messages", 9999, "P", "TEST", HANDLE, False),
]


def padded(text, width):
    data = text.encode("ascii")
    if len(data) > width:
        raise ValueError(f"{text!r} is longer than {width} characters")
    return data.ljust(width, b" ")


def conference_record(long_name, qwk, conf_type, file_name, handle_kind, validated):
    record = bytearray(RECORD_SIZE)
    record[0:8] = padded(file_name, 8)
    record[40:72] = padded(long_name, 32)
    record[74] = ord(conf_type)
    struct.pack_into("<h", record, 89, handle_kind)
    struct.pack_into("<h", record, 93, qwk)
    struct.pack_into("<h", record, 97, 1 if validated else 0)
    return bytes(record)


def main_config():
    # Only the size matters to plixen; the text makes the file recognisable.
    config = bytearray(MAIN_CONFIG_SIZE)
    config[0:40] = padded("Lakeside Crossing Demo Board", 40)
    config[40:65] = padded("The Sysop", 25)
    config[65:73] = padded("C:\\BBS\\", 8)
    struct.pack_into("<h", config, 80, len(CONFERENCES))
    return bytes(config)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "demo")
    os.makedirs(target, exist_ok=True)
    with open(os.path.join(target, "database.cfg"), "wb") as out:
        for conference in CONFERENCES:
            out.write(conference_record(*conference))
    with open(os.path.join(target, "main.cfg"), "wb") as out:
        out.write(main_config())
    print(f"{len(CONFERENCES)} conferences written to {target}")


if __name__ == "__main__":
    main()
