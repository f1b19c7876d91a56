"""Floor harness of SincronizadorSoltra (see docs/floor-harness.md).

Per pair: the program runs twice on the same data (first run and rerun) in a fresh work
folder with a fresh database (forced writes on) and the statement log on; the first run's
statements are then replayed with isql-fb, each replay in one process on a fresh database
with forced writes on: (a) with the program's own transactions and commit points, (b) with one
transaction per stored record, (c) one per page with a savepoint per record, (d) the same with
the lock rows committed apart. With --before, another build's first run is timed beside them.
With --history every database starts with a customer's history (scripts/history-db.sh).
Figures are medians over the pairs.
"""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TAGS = {"-- A", "-- R", "-- S", "-- BEGIN", "-- BEGIN BATCH", "-- COMMIT", "-- ROLLBACK",
        "-- SAVEPOINT", "-- RELEASE", "-- UNDO", "-- SKIPPED"}
STATEMENTS = ("-- A", "-- R", "-- S")
DDL = re.compile(r"^\s*(CREATE|ALTER|DROP|RECREATE)\b", re.IGNORECASE)


def fail(message):
    print("floor: " + message, file=sys.stderr)
    sys.exit(1)


def timed(command, cwd=None, stdout=subprocess.DEVNULL, stderr=None):
    """Runs Command; returns (exit code, seconds, peak resident set in MiB) of that child."""
    # A child forked from this process inherits its peak resident set, which grows with the
    # statement logs read here; GNU time forks the command from a small process of its own,
    # so the figure is the command's alone.
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as peak:
        start = time.monotonic()
        child = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", peak.name] + command,
                               cwd=cwd, stdout=stdout, stderr=stderr)
        seconds = time.monotonic() - start
        lines = [line for line in peak.read().split("\n") if line.strip().isdigit()]
    return child.returncode, seconds, int(lines[-1]) / 1024.0 if lines else 0.0


def fresh_database(template, path):
    shutil.copyfile(template, path)
    # The template is built with forced writes off to save time; a real database has them on.
    subprocess.run(["gfix", "-write", "sync", path], check=True)


def entries(script):
    """The statement log as (tag, lines) pairs, header left out."""
    result = []
    with open(script, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().split("\n")
    current = None
    for line in lines:
        if line in TAGS:
            current = (line, [])
            result.append(current)
        elif current is not None and line != "":
            current[1].append(line)
    return result


def transaction_line(line):
    return line == "COMMIT^" or line.startswith("SET TRANSACTION ")


def statement_of(lines):
    """The statement of an entry, without the transaction lines the log put around it."""
    body = list(lines)
    while body and transaction_line(body[-1]):
        body.pop()
    while body and transaction_line(body[0]):
        body.pop(0)
    return "\n".join(body)


HEADER = ("SET TERM ^ ;\nSET AUTODDL OFF^\nSET KEEP_TRAN_PARAMS ON^\n"
          "SET TRANSACTION READ WRITE WAIT ISOLATION LEVEL READ COMMITTED RECORD_VERSION^\n")


def analyse(script):
    # Durable commits: each save's (stored records) and each write run alone, the lock rows of
    # TGerBloqueio among them; read-only ones force nothing to disk.
    counts = {"statements": 0, "commits": 0, "records": 0, "rollbacks": 0, "skipped": 0,
              "selects": 0, "read_only": 0, "alone_writes": 0, "lock_rows": 0, "durable": 0,
              "pages": 0}
    for tag, lines in entries(script):
        if tag in STATEMENTS:
            statement = statement_of(lines)
            counts["statements"] += 1
            if statement.lstrip().upper().startswith("SELECT"):
                counts["selects"] += 1
            # Run alone: its own transaction, also while a scope is open (a lock row).
            if tag != "-- S":
                counts["commits"] += 1
                if tag == "-- R":
                    counts["read_only"] += 1
                else:
                    counts["alone_writes"] += 1
                    if re.search(r"\bTGerBloqueio\b", statement, re.IGNORECASE):
                        counts["lock_rows"] += 1
        elif tag == "-- COMMIT":
            counts["commits"] += 1
            counts["durable"] += 1
        elif tag == "-- SKIPPED":
            counts["skipped"] += 1
    # Saves: scopes of their own, or savepoints right inside a page's transaction.
    for event in events(script):
        if event[0] == "save" and event[1] is not None:
            counts["records" if event[1] else "rollbacks"] += 1
        elif event[0] == "batch" and event[1] is not None:
            counts["pages"] += 1
    return counts


def events(script):
    """The statement log as the saves it holds: ("stmt", tag, statement), ("save", None) at a
    save's start and ("save", committed) at its end, ("inner", name) and ("inner", name,
    committed) for a save inside a save, ("batch", None) / ("batch", committed) for a page's
    transaction. A save is a scope of its own, or a savepoint right inside a page's
    transaction."""
    batch = False
    result = []
    for tag, lines in entries(script):
        if tag in STATEMENTS:
            result.append(("stmt", tag, statement_of(lines)))
        elif tag == "-- BEGIN BATCH":
            batch = True
            result.append(("batch", None))
        elif tag == "-- BEGIN":
            result.append(("save", None))
        elif tag in ("-- COMMIT", "-- ROLLBACK"):
            result.append(("batch" if batch else "save", tag == "-- COMMIT"))
            batch = False
        elif tag in ("-- SAVEPOINT", "-- RELEASE", "-- UNDO"):
            name = lines[0].rstrip("^").split()[-1]
            unit = batch and name == "VNT_SCOPE_1"
            if tag == "-- SAVEPOINT":
                result.append(("save", None) if unit else ("inner", name))
            else:
                done = tag == "-- RELEASE"
                result.append(("save", done) if unit else ("inner", name, done))
    return result


def inner_savepoint(event):
    if len(event) == 2:
        return "SAVEPOINT %s^\n" % event[1]
    if event[2]:
        return "RELEASE SAVEPOINT %s^\n" % event[1]
    return "ROLLBACK TO SAVEPOINT %s^\nRELEASE SAVEPOINT %s^\n" % (event[1], event[1])


def lock_row_write(tag, statement):
    return tag == "-- A" and re.search(r"\bTGerBloqueio\b", statement, re.IGNORECASE) \
        and not statement.lstrip().upper().startswith("SELECT")


def per_record_script(script, out):
    """Replay (b): every statement up to a save's end in one transaction (DDL at once)."""
    with open(out, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(HEADER)
        for event in events(script):
            if event[0] == "stmt":
                f.write(event[2] + "\n")
                if DDL.match(event[2]):
                    f.write("COMMIT^\n")
            elif event[0] == "save" and event[1] is not None:
                f.write("COMMIT^\n" if event[1] else "ROLLBACK^\n")
            elif event[0] == "inner":
                f.write(inner_savepoint(event))
        f.write("COMMIT^\n")


def per_page_script(script, out, page, locks_apart):
    """Replays (c) and (d): one transaction per page, a savepoint per save. The pages are the
    program's own when its log has them, else Page saves each. With Locks_apart (d), each
    write of a lock row alone is committed at once in an autonomous transaction of its own."""
    with open(out, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(HEADER)
        all_events = events(script)
        own_pages = any(e[0] == "batch" for e in all_events)
        saves = 0
        for event in all_events:
            if event[0] == "stmt":
                tag, statement = event[1], event[2]
                if locks_apart and lock_row_write(tag, statement):
                    f.write("EXECUTE BLOCK AS BEGIN IN AUTONOMOUS TRANSACTION DO %s; END^\n"
                            % statement.rstrip().rstrip("^"))
                else:
                    f.write(statement + "\n")
                    if DDL.match(statement):
                        f.write("COMMIT^\n")
            elif event[0] == "save":
                if event[1] is None:
                    f.write("SAVEPOINT PAGE_SAVE^\n")
                    continue
                if event[1]:
                    f.write("RELEASE SAVEPOINT PAGE_SAVE^\n")
                else:
                    f.write("ROLLBACK TO SAVEPOINT PAGE_SAVE^\nRELEASE SAVEPOINT PAGE_SAVE^\n")
                saves += 1
                if not own_pages and saves % page == 0:
                    f.write("COMMIT^\n")
            elif event[0] == "inner":
                f.write(inner_savepoint(event))
            elif event[0] == "batch" and event[1] is not None:
                f.write("COMMIT^\n" if event[1] else "ROLLBACK^\n")
        f.write("COMMIT^\n")


def replay(script, database, errors):
    with open(errors, "w") as err:
        code, seconds, rss = timed(["isql-fb", "-b", "-q", "-ch", "UTF8", "-i", script, database],
                                   stderr=err)
    if code != 0:
        with open(errors) as err:
            fail("replay of %s failed (exit %d):\n%s" % (script, code, err.read()[-2000:]))
    return seconds, rss


def start_simulator(sim, args, folder, extra=()):
    out = open(os.path.join(folder, "sim.out"), "w")
    err = open(os.path.join(folder, "sim.err"), "w")
    command = [sim, "--port", "0", "--seed", str(args.seed), "--units", str(args.units),
               "--plants", str(args.plants), "--rules-per-unit", str(args.rules),
               "--bills-per-unit", str(args.bills), "--paid-share", str(args.paid)] + list(extra)
    child = subprocess.Popen(command, stdout=out, stderr=err)
    for _ in range(600):
        with open(os.path.join(folder, "sim.out")) as f:
            m = re.match(r"listening on 127\.0\.0\.1:(\d+)", f.readline())
        if m:
            return child, int(m.group(1))
        if child.poll() is not None:
            break
        time.sleep(0.1)
    child.kill()
    fail("the simulator did not start: " + open(os.path.join(folder, "sim.err")).read())


def write_ini(folder, database, port, statements):
    with open(os.path.join(folder, "norta.ini"), "w", newline="") as f:
        f.write("[Dados]\r\nDataBase=%s\r\nLogInstrucoes=%s\r\n\r\n[Soltra]\r\n"
                "ApiBase=http://127.0.0.1:%d/invoice\r\n\r\n"
                # Measured as before: the lines go to the log only.
                "[Execucao]\r\nSaidaErro=N\r\n" % (database, statements, port))


def run_program(binary, folder, label, accepted=(0,)):
    code, seconds, rss = timed([binary], cwd=folder)
    if code not in accepted:
        logs = [os.path.join(folder, "LOG", n) for n in os.listdir(os.path.join(folder, "LOG"))]
        tail = ""
        if logs:
            with open(logs[0], encoding="cp1252", errors="replace") as f:
                tail = "".join(f.readlines()[-15:])
        fail("%s ended with exit %d; end of its log:\n%s" % (label, code, tail))
    return seconds, rss


def history_template(template, folder, statistics=True):
    """A copy of Template filled with a customer's history, with its index statistics (or, when
    not Statistics, with them as computed on empty tables)."""
    path = os.path.join(folder, "history.fdb")
    shutil.copyfile(template, path)
    start = time.monotonic()
    command = ["bash", os.path.join(os.path.dirname(os.path.abspath(__file__)), "history-db.sh")]
    if not statistics:
        command.append("--no-statistics")
    subprocess.run(command + [path], check=True)
    print("history database: %.0f MiB, filled in %.1f s%s"
          % (os.path.getsize(path) / 1048576.0, time.monotonic() - start,
             "" if statistics else ", index statistics as on empty tables"), flush=True)
    return path


def one_pair(args, binary, template, port, folder, index):
    pair = os.path.join(folder, "pair%d" % index)
    run = os.path.join(pair, "run")
    os.makedirs(run)
    shutil.copy2(binary, os.path.join(run, "SincronizadorSoltra"))
    database = os.path.join(run, "norta.fdb")
    fresh_database(template, database)
    first_sql = os.path.join(pair, "first.sql")
    write_ini(run, database, port, first_sql)
    program = os.path.join(run, "SincronizadorSoltra")
    first, first_rss = run_program(program, run, "the first run")
    write_ini(run, database, port, os.path.join(pair, "rerun.sql"))
    rerun, rerun_rss = run_program(program, run, "the rerun")

    scripts = {"a": first_sql}
    scripts["b"] = os.path.join(pair, "per-record.sql")
    per_record_script(first_sql, scripts["b"])
    scripts["c"] = os.path.join(pair, "per-page.sql")
    per_page_script(first_sql, scripts["c"], args.page, False)
    scripts["d"] = os.path.join(pair, "per-page-locks-apart.sql")
    per_page_script(first_sql, scripts["d"], args.page, True)
    # The first run of the build before, on its own fresh database, as one more "replay".
    jobs = list(scripts)
    if args.before:
        jobs.append("before")
    # In an order turned by one each pair, so that none always runs on a warmer machine.
    shift = index % len(jobs)
    order = jobs[shift:] + jobs[:shift]
    times = {}
    peaks = {}
    for kind in order:
        if kind == "before":
            folder_before = os.path.join(pair, "before")
            os.makedirs(folder_before)
            shutil.copy2(args.before_binary, os.path.join(folder_before, "SincronizadorSoltra"))
            db = os.path.join(folder_before, "norta.fdb")
            fresh_database(template, db)
            write_ini(folder_before, db, port, os.path.join(pair, "before.sql"))
            times[kind], peaks[kind] = run_program(
                os.path.join(folder_before, "SincronizadorSoltra"), folder_before,
                "the first run of the build before")
            os.remove(db)
            continue
        db = os.path.join(pair, "replay-%s.fdb" % kind)
        fresh_database(template, db)
        times[kind], peaks[kind] = replay(scripts[kind], db,
                                          os.path.join(pair, "replay-%s.err" % kind))
        os.remove(db)
    result = {"first": first, "rerun": rerun, "first_rss": first_rss, "rerun_rss": rerun_rss,
              "replay_a_rss": peaks["a"], "counts": analyse(first_sql),
              "rerun_counts": analyse(os.path.join(pair, "rerun.sql"))}
    for kind in times:
        result["replay_" + kind] = times[kind]
    if args.before:
        result["before_rss"] = peaks["before"]
    return result


def main():
    parser = argparse.ArgumentParser(description="Floor harness of SincronizadorSoltra")
    parser.add_argument("--units", type=int, default=1000)
    parser.add_argument("--plants", type=int, default=25)
    parser.add_argument("--rules", type=int, default=2, help="share rules per unit")
    parser.add_argument("--bills", type=int, default=0, help="bills per unit")
    parser.add_argument("--paid", type=float, default=0.25, help="share of bills paid, 0..1")
    parser.add_argument("--pairs", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--build", default="build")
    parser.add_argument("--page", type=int, default=50,
                        help="saves per transaction in replays (c) and (d) of a log without pages")
    parser.add_argument("--before", default="",
                        help="build folder of the program before a change: its first run is "
                             "timed in each pair beside the replays")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--history", action="store_true",
                        help="start every database with a customer's history (history-db.sh)")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    binary = os.path.join(build, "SincronizadorSoltra")
    sim = os.path.join(build, "soltra-sim")
    template = os.path.join(build, "norta-template.fdb")
    for needed in (binary, sim, template):
        if not os.path.exists(needed):
            fail("%s is missing; build first: cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "
                 "&& cmake --build build -j2" % needed)
    args.before_binary = ""
    if args.before:
        args.before_binary = os.path.join(os.path.abspath(args.before), "SincronizadorSoltra")
        if not os.path.exists(args.before_binary):
            fail(args.before_binary + " is missing")
    for tool in ("isql-fb", "gfix"):
        if shutil.which(tool) is None:
            fail(tool + " not found (install firebird3.0-utils, or run scripts/setup.sh)")

    folder = tempfile.mkdtemp(prefix="soltra-floor-")
    if args.history:
        template = history_template(template, folder)
    simulator, port = start_simulator(sim, args, folder)
    results = []
    try:
        for k in range(args.pairs):
            r = one_pair(args, binary, template, port, folder, k)
            results.append(r)
            print("pair %d: run %.2f s, rerun %.2f s, replay (a) %.2f s, (b) %.2f s, (c) %.2f s, "
                  "(d) %.2f s%s"
                  % (k + 1, r["first"], r["rerun"], r["replay_a"], r["replay_b"], r["replay_c"],
                     r["replay_d"],
                     ", build before %.2f s" % r["replay_before"] if args.before else ""),
                  flush=True)
    finally:
        simulator.send_signal(signal.SIGTERM)
        simulator.wait()
        # The program's single-instance lock files, named after each copy's folder.
        lock_prefix = "Global_SincronizadorSoltra_" + folder.replace("/", "_")
        for name in os.listdir("/tmp"):
            if name.startswith(lock_prefix):
                os.remove(os.path.join("/tmp", name))
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)

    med = lambda key: statistics.median(r[key] for r in results)
    ratio = lambda a, b: statistics.median(r[a] / r[b] for r in results)
    c = results[0]["counts"]
    rc = results[0]["rerun_counts"]
    records = max(c["records"], 1)
    print()
    print("dataset: %d units, %d plants, %d rules per unit, %d bills per unit; %d pair(s); %s"
          % (args.units, args.plants, args.rules, args.bills, args.pairs,
             "on a customer's history" if args.history else "on an empty database"))
    for name, k in (("first run", c), ("rerun", rc)):
        print("%s: %d statements (%d SELECT), %d stored records (saves kept), %d undone, %d "
              "left out of the replays (values without a literal)"
              % (name, k["statements"], k["selects"], k["records"], k["rollbacks"], k["skipped"]))
        print("  commits: %d durable (%d transactions of saves, %d of them pages; %d writes "
              "alone, %d of them lock rows), %d read-only"
              % (k["durable"] + k["alone_writes"], k["durable"], k["pages"], k["alone_writes"],
                 k["lock_rows"], k["read_only"]))
    print("  first run per stored record: %.2f statements, %.2f durable commits"
          % (c["statements"] / records, (c["durable"] + c["alone_writes"]) / records))
    print("run time (median):         %8.2f s  (%.2f ms per unit)"
          % (med("first"), 1000 * med("first") / max(args.units, 1)))
    print("replay (a) own commits:    %8.2f s" % med("replay_a"))
    print("replay (b) one per record: %8.2f s" % med("replay_b"))
    print("replay (c) one per page:   %8.2f s  (savepoint per record)" % med("replay_c"))
    print("replay (d) (c), locks apart: %6.2f s  (lock rows committed on their own)"
          % med("replay_d"))
    print("ratio run / replay (a):    %8.2f" % ratio("first", "replay_a"))
    print("ratio run / replay (b):    %8.2f" % ratio("first", "replay_b"))
    print("ratio run / replay (c):    %8.2f" % ratio("first", "replay_c"))
    print("ratio run / replay (d):    %8.2f" % ratio("first", "replay_d"))
    print("ratio replay (c) / (b):    %8.2f" % ratio("replay_c", "replay_b"))
    print("ratio replay (d) / (b):    %8.2f" % ratio("replay_d", "replay_b"))
    if args.before:
        print("build before, first run:   %8.2f s  (peak %.1f MiB)"
              % (med("replay_before"), med("before_rss")))
        print("ratio run / build before:  %8.2f" % ratio("first", "replay_before"))
    print("rerun time (median):       %8.2f s  (rerun / first run %.2f)"
          % (med("rerun"), ratio("rerun", "first")))
    # The embedded engine's page cache lives in the process and fills as the database grows:
    # the replay's peak shows how much of the program's is the engine's.
    print("peak memory: first run %.1f MiB, rerun %.1f MiB, replay (a) %.1f MiB"
          % (med("first_rss"), med("rerun_rss"), med("replay_a_rss")))
    if args.keep:
        print("work folder: " + folder)


if __name__ == "__main__":
    main()
