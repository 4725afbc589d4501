"""The protocol floor of a transfer, from the simulator's byte trace.

The floor is what the controller's protocol costs on a 9600-baud line whatever the PC does:
every character takes 10 bits (1.0417 ms), and every wait the protocol prescribes is taken
once. What a run costs above it is ours.
"""

CHAR_MS = 10 / 9600 * 1000  # one character of 10 bits at 9600 baud
# What the PC sends costs nothing on the benchmark's line: the simulator paces only what it
# sends, and a pseudo-terminal takes the PC's bytes at once (its drain returns at once). On a
# real line both the floor and the program would spend CHAR_MS more per byte sent.
PC_CHAR_MS = 0.0
SECTION_READ_WAIT = 5000
UPLOAD_CR_WAIT = 5
SECTION_WRITE_WAIT = 2000
PARAMETER_WAIT = 500
FINISHED_WAIT = 1000
MIXLOG_WAITS = 1000 + 2000 + 2000  # before the probe, after it, before the request
MIXLOG_GATHER = 10000
REPLY_SILENCE = 250  # the log ends at the first silence; the give-up is part of the rule


def read_trace(path):
    """[(us, 'R'|'S'|'L', byte)] from korvane-sim --trace."""
    events = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                events.append((int(parts[0]), parts[1], int(parts[2], 16)))
    return events


def pc_bytes_between(events):
    """Per command the PC sent: the bytes it sent for that exchange (the command, and for a
    section write its frames and data), the bytes the controller sent back before the next
    command, and the CR bytes inside a section upload."""
    result = []
    line = bytearray()
    in_upload = False
    for _, kind, byte in events:
        if kind != 'R':
            if result and kind == 'S':
                result[-1]['reply'] += 1
            continue
        line.append(byte)
        if result:
            result[-1]['sent'] += 1
            if byte == 0x0D and in_upload:
                result[-1]['upload_crs'] += 1
        if byte == 0x0D:
            text = bytes(line[:-1])
            line.clear()
            if in_upload:
                if text == b'>':
                    in_upload = False
                continue
            if text[:1] in (b'#', b'*'):
                # the command's own bytes were counted for the previous exchange; move them
                if result:
                    result[-1]['sent'] -= len(text) + 1
                result.append({'command': text, 'sent': len(text) + 1, 'reply': 0,
                               'upload_crs': 0})
                if len(text) == 3 and text[0:1] == b'#' and text[2:3] == b'W':
                    in_upload = True
    return result


def floor_ms(kind, events):
    ex = pc_bytes_between(events)
    total = 0.0
    if kind == 'backup':
        for e in ex:
            total += (len(e['command']) + 1) * PC_CHAR_MS + max(SECTION_READ_WAIT,
                                                               e['reply'] * CHAR_MS)
    elif kind == 'restore':
        for e in ex:
            # the start frame's and end frame's CRs are not preceded by the pause; the
            # command's CR is not inside the upload
            data_crs = max(0, e['upload_crs'] - 4)
            total += e['sent'] * PC_CHAR_MS + e['reply'] * CHAR_MS + data_crs * UPLOAD_CR_WAIT \
                + SECTION_WRITE_WAIT
    elif kind in ('recipes-backup', 'recipes-restore'):
        for e in ex:
            total += e['sent'] * PC_CHAR_MS + PARAMETER_WAIT
        if kind == 'recipes-restore':
            total += FINISHED_WAIT
    elif kind == 'mixlog':
        probe = next(e for e in ex if e['command'] == b'*3')
        log = next(e for e in ex if e['command'] == b'*4')
        total = MIXLOG_WAITS + (probe['sent'] + log['sent']) * PC_CHAR_MS \
            + max(MIXLOG_GATHER, log['reply'] * CHAR_MS) + REPLY_SILENCE
    return total, ex


def answer_times_ms(events):
    """Per command the PC sent: how long the controller took to start its answer, from the
    command's CR reaching it to the first byte it sent (None when it sent nothing)."""
    times = []
    line = bytearray()
    waiting_since = None
    for us, kind, byte in events:
        if kind == 'S' and waiting_since is not None:
            times[-1] = (us - waiting_since) / 1000
            waiting_since = None
            continue
        if kind != 'R':
            continue
        line.append(byte)
        if byte == 0x0D:
            text = bytes(line[:-1])
            line.clear()
            if text[:1] in (b'#', b'*'):
                times.append(None)
                waiting_since = us
    return times


def fast_floor_ms(events):
    """What a Full backup at the fast pace cannot go below: the bytes on the wire (the
    controller's answers, and the PC's commands at PC_CHAR_MS) and each controller's time to
    start its answer. Returns (floor, wire, answer times)."""
    ex = pc_bytes_between(events)
    wire = sum(e['reply'] * CHAR_MS + e['sent'] * PC_CHAR_MS for e in ex)
    answers = [t for t in answer_times_ms(events) if t is not None]
    return wire + sum(answers), wire, answers
