#!/usr/bin/env python3
"""Checks the writings column of the word lists against Debian's dictionaries.

Every word of assets/words/*.txt carries the way it is usually written (さかな → 魚). This
tool asks two dictionaries of the EDRDG whether we wrote them well:

  edict    (/usr/share/edict/edict, EUC-JP)  Is the writing a known spelling of the reading?
  kanjidic (/usr/share/edict/kanjidic)       Are the kids' kanji all taught in primary school?

A writing the dictionary cannot confirm is not wrong by that alone: お菓子, 行ってきます or a
word we keep in kana may be spelt in a way edict has no headword for. Those words were looked
at by hand, and each one stands with its decision in decided_by_hand.txt beside this script.
The check fails when a word is neither confirmed nor listed there, when the list names a word
whose writing changed since (or that edict now confirms), and when a kids' writing uses a
kanji beyond grade 6.

Run it after changing a list (apt-get install edict kanjidic):

  tools/check_writings/check_writings.py            # check; exit 1 on any finding
  tools/check_writings/check_writings.py --report   # also print counts and every word decided by hand

The build does not need the dictionaries; only this check does.
"""

import argparse
import os
import sys
from collections import defaultdict

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LISTS = {"kids": os.path.join(ROOT, "assets/words/kids.txt"),
         "adults": os.path.join(ROOT, "assets/words/adults.txt")}
DECIDED = os.path.join(HERE, "decided_by_hand.txt")
KIDS_GRADES = {"G1", "G2", "G3", "G4", "G5", "G6"}


def to_hiragana(text):
    # Katakana ァ..ヶ sit 0x60 above their hiragana; ー is written as it is, as in the lists.
    return "".join(chr(ord(c) - 0x60) if "ァ" <= c <= "ヶ" else c for c in text)


def is_kanji(c):
    return "\u4e00" <= c <= "\u9fff" or c == "々"


def read_list(path):
    """(line number, kana, writing) for every word line of a list."""
    words = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip(" \t\r\n\u3000")
            if not line:
                continue
            kana, _, writing = line.partition("\t")
            words.append((number, kana.strip(), writing.strip(" \t\u3000")))
    return words


def read_edict(path):
    """headword → the readings it is listed with (a kana headword lists none)."""
    spellings = defaultdict(set)
    readings = set()
    kana_forms = set()
    kana_usual = set()  # readings edict says are usually written in kana, and kana headwords
    written = defaultdict(set)  # hiragana reading → its headwords
    with open(path, encoding="euc-jp", errors="replace") as f:
        next(f)  # the file's own header line
        for line in f:
            head, _, rest = line.partition(" /")
            if "[" in head:
                words, _, reading = head.partition(" [")
                listed = reading.rstrip("] ").split(";")
            else:
                words, listed = head, []
            listed = [r.split("(")[0] for r in listed]
            for word in words.strip().split(";"):
                spellings[word.split("(")[0]].update(listed)
            kana_forms.update(listed)
            for r in listed:
                written[to_hiragana(r)].update(w.split("(")[0] for w in words.strip().split(";"))
            if not listed:
                kana_usual.update(w.split("(")[0] for w in words.strip().split(";"))
            elif "(uk)" in rest:
                kana_usual.update(listed)
            readings.update(to_hiragana(r) for r in listed)
            readings.update(to_hiragana(w.split("(")[0]) for w in words.strip().split(";"))
    return spellings, kana_usual, kana_forms, written


def read_grades(path):
    grades = {}
    with open(path, encoding="euc-jp", errors="replace") as f:
        next(f)
        for line in f:
            fields = line.split()
            grades[fields[0]] = next((g for g in fields if g.startswith("G")), None)
    return grades


def read_decided(path):
    """(level, kana) → (writing, why) from the hand-decided list."""
    decided = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 4:
                sys.exit(f"{path}:{number}: want level<TAB>kana<TAB>writing<TAB>why")
            decided[(parts[0], parts[1])] = (parts[2], parts[3], number)
    return decided


def confirmed(kana, writing, edict):
    spellings, kana_usual, kana_forms, _ = edict
    # The polite お/ご and the さん/さま of a shop or a person are ours to add: お月見 is
    # confirmed by 月見 [つきみ], パン屋さん by パン屋.
    for prefix in ("お", "ご"):
        if writing.startswith(prefix) and kana.startswith(prefix) and len(writing) > 1:
            if confirmed(kana[1:], writing[1:], edict):
                return True
    for suffix in ("さん", "さま"):
        if writing.endswith(suffix) and kana.endswith(suffix) and len(writing) > len(suffix):
            if confirmed(kana[: -len(suffix)], writing[: -len(suffix)], edict):
                return True
    if writing == kana:
        # Kept in hiragana: the dictionary must know the word as one usually written in kana.
        return kana in kana_usual
    listed = spellings.get(writing)
    if listed is None:
        # A loanword edict lists only as the reading of a kanji headword (芒果 [マンゴー]).
        return writing in kana_forms and to_hiragana(writing) == kana
    if not listed:  # a headword in kana only, as edict lists most loanwords
        return to_hiragana(writing) == kana
    return any(to_hiragana(r) == kana for r in listed)


def kept_for_kids(kana, writing, edict, grades):
    """A kids' word written in hiragana because edict's writing of it has a kanji beyond grade 6
    (くつ: 靴), which is what the kids' list asks for."""
    if writing != kana:
        return False
    headwords = edict[3].get(kana, set())
    return any(is_kanji(c) and grades.get(c) not in KIDS_GRADES for w in headwords for c in w)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--edict", default="/usr/share/edict/edict")
    parser.add_argument("--kanjidic", default="/usr/share/edict/kanjidic")
    parser.add_argument("--report", action="store_true", help="print counts and the hand-decided words")
    args = parser.parse_args()

    edict = read_edict(args.edict)
    grades = read_grades(args.kanjidic)
    decided = read_decided(DECIDED)
    findings = []
    counts = defaultdict(int)
    by_hand = []
    seen = set()
    for level, path in LISTS.items():
        rel = os.path.relpath(path, ROOT)
        for number, kana, writing in read_list(path):
            counts[level, "words"] += 1
            if not writing:
                findings.append(f"{rel}:{number}: {kana} has no writing")
                continue
            if level == "kids":
                beyond = [c for c in writing if is_kanji(c) and grades.get(c) not in KIDS_GRADES]
                if beyond:
                    findings.append(f"{rel}:{number}: {kana} {writing}: {''.join(beyond)} not taught in primary school")
            key = (level, kana)
            if confirmed(kana, writing, edict) or (level == "kids" and kept_for_kids(kana, writing, edict, grades)):
                counts[level, "confirmed"] += 1
                if key in decided:
                    findings.append(f"{DECIDED}:{decided[key][2]}: {kana} {writing} is confirmed by edict now; drop the line")
                seen.add(key)
                continue
            if key not in decided:
                findings.append(f"{rel}:{number}: {kana}\t{writing}\tnot confirmed by edict; decide by hand")
                continue
            seen.add(key)
            hand_writing, why, line = decided[key]
            if hand_writing != writing:
                findings.append(f"{DECIDED}:{line}: {kana} was decided as {hand_writing}, the list has {writing}")
                continue
            counts[level, "by hand"] += 1
            by_hand.append((level, kana, writing, why))
    for key, (writing, _, line) in decided.items():
        if key not in seen:
            findings.append(f"{DECIDED}:{line}: {key[0]} {key[1]} is not in the list")

    for finding in findings:
        print(finding)
    if args.report:
        for level in LISTS:
            print(f"{level}: {counts[level, 'words']} words, {counts[level, 'confirmed']} confirmed by edict, "
                  f"{counts[level, 'by hand']} decided by hand")
        for level, kana, writing, why in by_hand:
            print(f"  {level}\t{kana}\t{writing}\t{why}")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
