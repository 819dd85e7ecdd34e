"""Independent reference for the interface's number formatting, read line by line from stdin.

Each input line is a kind and its arguments; each output line is the result text.
"""
import sys


def file_size(size):
    units = ["B", "KB", "MB", "GB", "TB"]
    index = 0
    while size >= 1000 and index < 4:
        size /= 1000
        index += 1
    return "%.2f %s" % (size, units[index])


def timecode(duration_seconds, rate):
    fps = round(rate)
    sign = "-" if duration_seconds < 0 else ""
    duration = round(abs(duration_seconds), 3)
    total = int(duration)
    frames = round((duration - total) * fps)
    if frames == fps and fps != 0:
        frames = 0
        total += 1
    hours, rest = divmod(total, 3600)
    minutes, seconds = divmod(rest, 60)
    width = 2 if rate < 100 else 3
    return "%s%02d:%02d:%02d:%0*d" % (sign, hours, minutes, seconds, width, frames)


def player(duration_seconds):
    whole = int(duration_seconds)
    hours, rest = divmod(whole, 3600)
    minutes, seconds = divmod(rest, 60)
    if hours > 0:
        return "%02d:%02d:%02d" % (hours, minutes, seconds)
    return "%02d:%02d" % (minutes, seconds)


def seconds(text, rate):
    text = text.strip()
    sign = 1
    if text.startswith("-"):
        sign, text = -1, text[1:]
    fields = text.split(":")
    if len(fields) != 4:
        return "none"
    try:
        h, m, s, f = (int(field) for field in fields)
        if not (m < 60 and s < 60 and f < round(rate)):
            return "none"
        return "%.17g" % (sign * (h * 3600 + m * 60 + s + f / rate))
    except (ValueError, ZeroDivisionError):
        return "none"


for line in sys.stdin:
    kind, *args = line.rstrip("\n").split("\t")
    if kind == "size":
        print(file_size(float(args[0])))
    elif kind == "timecode":
        print(timecode(float(args[0]), float(args[1])))
    elif kind == "player":
        print(player(float(args[0])))
    elif kind == "seconds":
        print(seconds(args[0], float(args[1])))
