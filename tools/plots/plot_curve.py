#!/usr/bin/env python3
"""Draws the balance check's report (bulwark --headless --curve LEVELS --seeds N --report
curve.json) as two SVG plots: difficulty by level (median game seconds and health lost, with
the clear rate) and pay by level, one line per map.

Usage: python3 tools/plots/plot_curve.py [CURVE_JSON [OUT_DIR]] [--check]
Defaults: docs/balance/curve.json into docs/balance. --check compares with the SVGs on disk.
"""
import json
import math
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
COLORS = {"City": "#c0392b", "Desert_Complete": "#d68910"}
NAMES = {"City": "City", "Desert_Complete": "Desert"}
W, H, L, R, T, B = 720, 400, 64, 150, 40, 48


def num(v):
    return ("%.1f" % v).rstrip("0").rstrip(".")


def chart(title, ylabel, series, ymax, notes=()):
    """series: [(label, color, dash, [(x, y)])]; x are levels."""
    xs = sorted({x for _, _, _, pts in series for x, _ in pts}) or [1]
    x0, x1 = xs[0], max(xs[-1], xs[0] + 1)
    step = 10 ** math.floor(math.log10(max(ymax, 1)))
    ymax = math.ceil(ymax / step * 2) / 2 * step  # a round top, so the five grid lines read well

    def px(x):
        return L + (x - x0) / (x1 - x0) * (W - L - R)

    def py(y):
        return H - B - y / ymax * (H - T - B)

    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
           'font-family="sans-serif" font-size="12">' % (W, H, W, H),
           '<rect width="100%" height="100%" fill="white"/>',
           '<text x="%d" y="22" font-size="15" font-weight="bold">%s</text>' % (L, title)]
    for i in range(6):
        y = ymax * i / 5
        out.append('<line x1="%d" x2="%d" y1="%.1f" y2="%.1f" stroke="#ddd"/>' % (L, W - R, py(y), py(y)))
        out.append('<text x="%d" y="%.1f" text-anchor="end">%s</text>' % (L - 6, py(y) + 4, num(y)))
    for x in xs:
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%d</text>' % (px(x), H - B + 16, x))
    out.append('<text x="%d" y="%d" text-anchor="middle">level</text>' % ((L + W - R) / 2, H - 10))
    out.append('<text x="14" y="%d" transform="rotate(-90 14 %d)" text-anchor="middle">%s</text>'
               % ((T + H - B) / 2, (T + H - B) / 2, ylabel))
    for i, (label, color, dash, pts) in enumerate(series):
        path = " ".join("%s%.1f,%.1f" % ("M" if j == 0 else "L", px(x), py(y)) for j, (x, y) in enumerate(pts))
        out.append('<path d="%s" fill="none" stroke="%s" stroke-width="2"%s/>'
                   % (path, color, ' stroke-dasharray="6 4"' if dash else ""))
        for x, y in pts:
            out.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' % (px(x), py(y), color))
        ly = T + 10 + i * 18
        out.append('<line x1="%d" x2="%d" y1="%d" y2="%d" stroke="%s" stroke-width="2"%s/>'
                   % (W - R + 12, W - R + 36, ly, ly, color, ' stroke-dasharray="6 4"' if dash else ""))
        out.append('<text x="%d" y="%d">%s</text>' % (W - R + 42, ly + 4, label))
    for i, note in enumerate(notes):
        out.append('<text x="%d" y="%d" fill="#555">%s</text>' % (W - R + 12, H - B - 18 * (len(notes) - 1 - i), note))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def plots(report):
    by_map = {}
    for row in report["levels"]:
        by_map.setdefault(row["scene"], []).append(row)
    diff, pay = [], []
    ymax_d = ymax_p = 0
    notes = []
    for scene, rows in by_map.items():
        rows.sort(key=lambda r: r["level"])
        color, name = COLORS.get(scene, "#2c3e50"), NAMES.get(scene, scene)
        secs = [(r["level"], r["game_seconds"]) for r in rows]
        lost = [(r["level"], r["health_lost"]) for r in rows]
        diff += [(name + " seconds", color, False, secs), (name + " health lost", color, True, lost)]
        pay.append((name, color, False, [(r["level"], r["pay"]) for r in rows]))
        ymax_d = max([ymax_d] + [y for _, y in secs + lost])
        ymax_p = max([ymax_p] + [r["pay"] for r in rows])
        cleared = sum(r["clear_rate"] * r["runs"] for r in rows) / max(1, sum(r["runs"] for r in rows))
        notes.append("%s cleared %d%%" % (name, round(cleared * 100)))
    who = "newcomer autopilot" if report.get("newcomer") else "autopilot"
    runs = "%d seeds a level, %s" % (report.get("seeds", 0), who)
    return {"difficulty.svg": chart("Difficulty by level (median of %s)" % runs, "seconds / health lost", diff,
                                    ymax_d, notes),
            "pay.svg": chart("Pay by level (median of %s)" % runs, "coins", pay, ymax_p)}


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    check = "--check" in sys.argv
    src = args[0] if args else os.path.join(ROOT, "docs", "balance", "curve.json")
    out_dir = args[1] if len(args) > 1 else os.path.dirname(src)
    with open(src) as f:
        report = json.load(f)
    stale = []
    for name, svg in plots(report).items():
        path = os.path.join(out_dir, name)
        if check:
            if not os.path.exists(path) or open(path).read() != svg:
                stale.append(path)
        else:
            with open(path, "w") as f:
                f.write(svg)
    if stale:
        print("stale:", " ".join(stale))
        sys.exit(1)


if __name__ == "__main__":
    main()
