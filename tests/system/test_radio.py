"""Stations: from the directory into the tree, and from their servers to a receiver."""

import concurrent.futures
import contextlib
import os
import re
import socket
import threading
import time

import pytest

import music
import wire
from daemon import wait_until
from servers import STATION, Origin, installed, items_file, play_counts, running, serve_items, stations

PLACEHOLDER = "<no connection to shoutcast>"
OK = b"HTTP/1.1 200 OK\r\n"


# ---- the directory

def genres(server):
    """{genre: titles of its stations}"""
    client = server.client()
    radio = client.child("0", "Music", "Internet Radio")
    return {genre.title: [station.title for station in client.browse(genre.id)] for genre in client.browse(radio.id)}


def test_directory_is_listed_by_genre(serve, lone_host, tmp_path):
    directory = stations(("A &amp; B", "Hard Rock", "http://h/a"), ("C", "smooth jazz", "http://h/c"),
                         ("D", "Talk", "http://h/d"), ("E", "Rock", "http://127.0.0.1:9/s HTTP/1.1&#13;&#10;X: b"))
    with Origin(lone_host, directory) as origin:
        server = serve(tmp_path, host=lone_host, radio_host=origin.authority, numradiostations=7)
        wait_until(lambda: len(genres(server)) == 4, "the stations are listed")
        client = server.client()
        assert genres(server) == {"- Favorites- ": [], "Jazz": ["C"], "Other": ["D"], "Rock": ["A & B", "E"]}
        station = client.child("0", "Music", "Internet Radio", "Rock", "A & B")
        assert (station.upnp_class, station.album) == (STATION, "42")
        assert station.resource.get("protocolInfo") == "http-get:*:audio/mpeg:*"
        assert station.path == f"/httpproxy/{station.id}.mp3"
        # No header gets into a URL.
        assert client.get(client.child("0", "Music", "Internet Radio", "Rock", "E").path).status == 404
        assert re.fullmatch("GET /sbin/xmllister.phtml[?]limit=7&service=winamp2&no_compress=1 HTTP/1.1\r\n"
                            f"Accept: [*]/[*]\r\nHost: {origin.authority}\r\nConnection: Keep-Alive\r\n"
                            "User-Agent: [^\r\n]+\r\n\r\n", "".join(origin.requests)), "asked once"


OLD = {f"Old {number}": {"CL": STATION, "GE": "Polka", "RE": f"http://h/{number}"} for number in range(5000)}


def test_reading_again_replaces_stations_and_leaves_favourites(serve, lone_host, tmp_path):
    """What the persistence file has is what was read before, so it is read first."""
    music.write(tmp_path / "music" / "mine.m3u", b"#EXTM3U\n#EXTINF:-1,Mine\nhttp://h/mine\n")
    with Origin(lone_host, stations(("A", "Hard Rock", "http://h/a"), ("B", "Jazz", "http://h/b"))) as origin:
        server = serve(tmp_path / "music", host=lone_host, dbfile=items_file(tmp_path / "library.db", OLD),
                       radio_host=origin.authority, radioreread=0)
        wait_until(lambda: genres(server) == {"- Favorites- ": ["Mine"], "Jazz": ["B"], "Rock": ["A"]}, "the new ones")
        assert len(origin.requests) == 1


def test_silent_directory_delays_neither_start_nor_stop(serve, lone_host, tmp_path):
    release = threading.Event()
    with Origin(lone_host, lambda *_: release.wait(120)) as silent:
        server = serve(tmp_path, host=lone_host, radio_host=silent.authority)
        wait_until(lambda: silent.requests, "the directory is asked")
        server.stop()
        release.set()
    assert "THREADS HAVE TERMINATED" not in server.log()


def endless_entries(connection, _):
    connection.sendall(OK + b"Connection: close\r\n\r\n<playlist>")
    while True:
        connection.sendall(b'<entry Playstring="http://127.0.0.1:9/x"><Name>N</Name><Genre>Rock</Genre></entry>' * 500)


NONE = {"- Favorites- ": []}
STILL = NONE | {"Polka": ["Old 1"], PLACEHOLDER: [PLACEHOLDER]}  # what was read before, and one placeholder for all
DIRECTORIES = {
    "nobody": (None, STILL),
    "empty": (OK + b"Connection: close\r\n\r\n", STILL),
    "endless": (endless_entries, STILL),  # an answer without end is none
    "page": (OK + b"Content-Length: 33\r\n\r\n<html><body>Moved</body></html>\r\n", NONE),
    "million": (OK + b"Connection: close\r\n\r\n<a>" + b"<entry/>" * 1_000_000, NONE),
}


@pytest.mark.parametrize("name", DIRECTORIES)
def test_hostile_directory(serve, lone_host, tmp_path, name):
    answer, listed = DIRECTORIES[name]
    before = {"Old 1": OLD["Old 1"], PLACEHOLDER: {"CL": STATION, "GE": PLACEHOLDER, "RE": "http://no-connection.mp3"}}
    with Origin(lone_host, answer) as directory:
        server = serve(tmp_path, host=lone_host, scan=False, verbosity=7,
                       dbfile=items_file(tmp_path / "old.db", before),
                       radio_host=directory.authority if answer else "127.0.0.1:9").wait_until_up()
        server.survives(lambda: server.wait_for_log(r"radio stations: \d+ of|can not connect", deadline=60))
        wait_until(lambda: genres(server) == listed, "what is listed")
        if PLACEHOLDER in listed:
            assert "[Problem]DB:can not connect to shoutcast webpage!" in server.log()
            placeholder = server.client().child("0", "Music", "Internet Radio", PLACEHOLDER, PLACEHOLDER)
            assert server.client().get(placeholder.path).status == 404


# ---- the relay

def moved(url):
    return f"HTTP/1.1 302 Found\r\nLocation: {url}\r\n\r\n".encode()


@pytest.fixture
def relay(serve, lone_host, tmp_path):
    """relay({path: answer}, {title: URL}): an origin that answers so, and a server of its paths and of the URLs."""
    with contextlib.ExitStack() as stack:
        def start(answers, further=()):
            origin = stack.enter_context(Origin(lone_host, answers, port=9101))
            urls = {path: origin.url(path) for path in answers} | dict(further)
            items = {title: {"RE": url} for title, url in urls.items()}
            return origin, serve_items(serve, tmp_path, items, host=lone_host, httpport=9100)
        yield start


def play(server, title, *lines, method="GET"):
    """The answer with its body as far as it came."""
    request = "\r\n".join((f"{method} {server.items[title].path} HTTP/1.1", *lines, "", ""))
    head, _, body = server.client().exchange(request.encode()).partition(b"\r\n\r\n")
    return wire.Answer.of_head(head, body)


STREAM = OK + b"Content-Type: audio/aac\r\n\r\nlive"
PLAYLIST = OK + b"Content-Type: audio/x-scpls\r\nContent-Length: 999\r\n\r\nFile1=http://127.0.0.1:9101/stream\r\n"
CHUNKED = OK + b"Transfer-Encoding: chunked\r\n\r\n"
RELAYED = {  # what the source answers, what the receiver is told
    "/length": (OK + b"Content-Length: 5\r\n\r\nhello and more", 200, b"hello"),
    "/cut": (OK + b"Content-Length: 9\r\n\r\nhello", 200, b"hello"),
    "/partial": (b"HTTP/1.1 206 Some\r\nContent-Length: 4\r\nContent-Range: bytes 2-5/*\r\n\r\nabcd", 206, b"abcd"),
    "/refused": (b"HTTP/1.1 416 No\r\nContent-Range: bytes */100\r\nContent-Length: 9\r\n\r\nsome page", 416, b""),
    "/chunks": (CHUNKED + b"3;x=y\r\nhel\r\n2\r\nlo\r\n0\r\n\r\nmore", 200, b"hello"),
    "/chunk_lies": (CHUNKED + b"3\r\nhel\r\nfffffffffffffff0\r\nlo", 200, b"hel"),
    "/icy": (b"ICY 200 OK\r\ncontent-type: audio/mpeg\r\n\r\nlive", 200, b"live"),
    "/injection": (OK + b"Content-Length: 1\r\nicy-name: a\nX-Evil: b\r\n\r\nx", 200, b"x"),
    "/stream": (STREAM, 200, b"live"), "/redirect": (moved("/stream"), 200, b"live"),
    "/to_playlist": (moved("/playlist"), 200, b"live"), "/playlist": (PLAYLIST, 200, b"live"),
    **{f"/{count}": (moved(f"/{count - 1}"), 200, b"live") for count in range(1, 6)}, "/0": (STREAM, 200, b"live"),
    "/6": (moved("/5"), 404, None), "/loop": (moved("/loop"), 404, None),
    "/few.pls": (b"HTTP/1.1 416 No\r\nContent-Length: 0\r\n\r\n", 404, None),
    **{f"/none_{index}": (answer, 404, None) for index, answer in enumerate((
        b"", b"HTTP/1.1 401 Unauthorized\r\n\r\n", OK + b"Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
        moved("https://127.0.0.1/"), moved("http://127.0.0.1:9/ HTTP/1.1"), moved("http://127.0.0.1:9100/"),
        OK + b"Content-Type: audio/x-mpegurl\r\n\r\n#EXTM3U\r\n/etc/passwd\r\n", b"SSH-2.0-x 200 OK\r\n\r\n",
        OK + b"Content-Length: -1\r\n\r\nx"))},
}


def test_answers_of_sources(relay):
    _, server = relay({path: answer for path, (answer, _, _) in RELAYED.items()},
                      {"ourselves": "http://127.0.0.1:9100/configpage/index.htm", "ftp": "ftp://127.0.0.1/a.mp3",
                       "nowhere": "http://no-such-host.invalid/s"})
    for number in (999999, *(server.items[title].id for title in ("ourselves", "nowhere", "ftp"))):
        assert server.client().get(f"/httpproxy/{number}.mp3").status == 404
    for path, (_, status, body) in RELAYED.items():
        answer = play(server, path)
        assert answer.status == status and body in (None, answer.body), path
        assert not answer.header("X-Evil")
    assert play_counts(server) == {path: int(status < 400) for path, (_, status, _) in RELAYED.items()} | {
        "ourselves": 0, "ftp": 0, "nowhere": 0}


def test_headers_on_both_sides(relay):
    flac = (OK + b"Content-Type: audio/flac\r\nContent-Length: 5\r\nAccept-Ranges: bytes\r\nSet-Cookie: a=b\r\n"
            b"icy-notice1: " + b"x" * 700 + b"\r\nicy-metaint:8192\r\n\r\nhello")
    origin, server = relay({"/a?b": flac, **{path: answer for path, (answer, _, _) in RELAYED.items()}},
                           {"user": "http://joe%40x:p@127.0.0.1:9101/length", "name": "http://a@127.0.0.1:9101/length"})

    def asked(title, *lines):
        """The answer's lines, the last request's lines."""
        told = play(server, title, *lines).headers
        return [f"{name}:{value}" for name, value in told if name != "Date"], origin.requests[-1].split("\r\n")
    ours = ["EXT:", "Server:Linux/2.x.x, UPnP/1.0, Pelorama UPnP SDK/1.0"]
    answer, request = asked("/a?b")
    assert answer == ["Content-Type: audio/flac", "Content-Length: 5", "Connection: keep-alive", "Accept-Ranges: bytes",
                      "icy-metaint: 8192", *ours], "as far as there is room"
    assert request[:-3] == ["GET /a?b HTTP/1.1", "Accept: */*", "Host: 127.0.0.1:9101", "Connection: close",
                            "User-Agent: Pelorama UPnP MediaServer"]
    own_name, = re.fullmatch("Via: 1.1 (pelorama-[0-9a-f]{16})", request[-3]).groups()
    assert "\t4\t/a?b\t" in server.client().get("/rpc?playing").body.decode()

    answer, request = asked("/partial", "range: bytes=2-5", "Icy-MetaData: 1")
    assert {"Range: bytes=2-5", "Icy-MetaData: 1"} < set(request)
    assert answer[-3:] == ["Content-Range: bytes 2-5/*", *ours] and "Content-Type: application/octet-stream" in answer
    answer, _ = asked("/refused", "Range: bytes=100-")
    assert answer[1:] == ["Content-Length: 0", "Connection: keep-alive", "Content-Range: bytes */100", *ours]
    # What the receiver asks for is asked of the stream, wherever it is; of a playlist a range would not be enough.
    _, request = asked("/to_playlist", "Icy-MetaData: 1", "Range: bytes=500-")
    assert request[0] == "GET /stream HTTP/1.1" and {"Range: bytes=500-", "Icy-MetaData: 1"} < set(request)
    _, request = asked("/few.pls", "Range: bytes=500-")
    assert not any("Range" in line for line in request) and "Range: bytes=500-" in origin.requests[-2]
    for title, encoded in (("user", "am9lQHg6cA=="), ("name", "YQ==")):
        _, request = asked(title)
        assert {f"Authorization: Basic {encoded}", "Host: 127.0.0.1:9101"} < set(request)
    # Two servers whose items lead to each other do not ask in circles, and learn no address of each other.
    _, request = asked("/length", "Via: 1.1 10.0.0.1:9000")
    via, = (line for line in request if line.startswith("Via:"))
    assert via == f"Via: 1.1 10.0.0.1:9000, 1.1 {own_name}"
    assert play(server, "/length", via).status == 404
    assert play(server, "/length", method="HEAD").body == b""


def listen(server, title):
    """A connection to which the station has sent something."""
    connection = server.client().connect(60)
    connection.sendall(f"GET {server.items[title].path} HTTP/1.1\r\n\r\n".encode())
    assert len(connection.recv(20_000, socket.MSG_WAITALL)) == 20_000, "the stream goes on"
    return connection


def test_file_behind_the_relay_byte_for_byte(relay):
    content = os.urandom(1 << 20) * 64
    head = OK + b"Content-Type: audio/mpeg\r\nContent-Length: %d\r\n\r\n" % len(content)
    _, server = relay({"/a.mp3": head + content})
    with server.client().connect(60) as connection:
        for _ in range(2):  # over one connection
            connection.sendall(f"GET {server.items['/a.mp3'].path} HTTP/1.1\r\n\r\n".encode())
            answer, rest = wire.read_answer(connection)
            assert (answer.status, answer.body == content, rest) == (200, True, b"")


def silent_behind(beginning):
    return lambda connection, _: (connection.sendall(beginning), connection.recv(1))


def drip(piece):
    return lambda connection, _: [(connection.sendall(piece), time.sleep(0.001)) for _ in iter(int, 1)]


def urgent(connection, _):
    """A byte of urgent data with more behind it, and then nothing."""
    connection.sendall(OK + b"\r\nhello")
    connection.send(b"!", socket.MSG_OOB)
    silent_behind(b"more")(connection, _)


HOSTILE_SOURCES = {
    "/urgent_data": (urgent, 200), "/mute": (silent_behind(b""), 404),
    "/pausing": (silent_behind(OK + b"Content-Length: 100000\r\n\r\nhello"), 200),
    "/endless_header": (drip(b"X-Line: " + b"x" * 1000 + b"\r\n"), 404),
    "/interim_for_ever": (drip(b"HTTP/1.1 100 Continue\r\n\r\n"), 404),
}


def test_hostile_sources(relay):
    _, server = relay({path: respond for path, (respond, _) in HOSTILE_SOURCES.items()})

    def play_all():
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            answers = dict(zip(HOSTILE_SOURCES, pool.map(lambda path: play(server, path), HOSTILE_SOURCES)))
        assert {path: answer.status for path, answer in answers.items()} == {
            path: status for path, (_, status) in HOSTILE_SOURCES.items()}
        assert answers["/pausing"].body == b"hello"
    server.survives(play_all)


# ---- a station that nobody here wrote

ICECAST = """<icecast><limits><clients>200</clients><sources>2</sources></limits><hostname>localhost</hostname>
    <authentication><source-password>hackme</source-password><admin-user>admin</admin-user>
    <admin-password>hackme</admin-password></authentication>
    <listen-socket><port>8000</port><bind-address>127.0.0.1</bind-address></listen-socket>
    <paths><logdir>FOLDER</logdir><webroot>/usr/share/icecast2/web</webroot>
    <adminroot>/usr/share/icecast2/admin</adminroot></paths><logging><accesslog>-</accesslog>
    <errorlog>-</errorlog></logging><security><chroot>0</chroot><changeowner><user>nobody</user>
    <group>nogroup</group></changeowner></security></icecast>"""
SOURCE = ["ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i", "sine=frequency=440", "-metadata",
          "title=A Band - A Song", "-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3", "-content_type", "audio/mpeg",
          "-ice_name", "Test Station", "icecast://source:hackme@127.0.0.1:8000/live"]


@pytest.fixture
def icecast(lone_host, tmp_path):
    (tmp_path / "icecast").mkdir()
    os.chmod(tmp_path / "icecast", 0o777)
    configuration = music.write(tmp_path / "icecast.xml", ICECAST.replace("FOLDER", f"{tmp_path}/icecast").encode())
    command = installed("icecast2"), "-c", str(configuration)
    with running(lone_host, tmp_path / "icecast.log", *command, port=8000) as process:
        yield process


def test_icecast_station_of_a_playlist_goes_and_comes_back(lone_host, icecast, serve, tmp_path):
    music.write(tmp_path / "music" / "mine.m3u", b"#EXTM3U\n#EXTINF:-1,Live\nhttp://127.0.0.1:8000/live\n")
    server = serve(tmp_path / "music", host=lone_host)
    station = server.client().child("0", "Music", "Internet Radio", "- Favorites- ", "Live")
    assert station.path == f"/httpproxy/{station.id}.mp3"
    server.items, before = {"Live": station}, server.descriptors()

    def probe():
        """What a player finds out about the stream; nothing while there is none."""
        return lone_host.run("ffprobe", "-v", "error", "-show_entries", "format_tags:stream=codec_name", station.url,
                             check=False).stdout

    for _ in range(2):
        assert server.client().get(station.path).status == 404
        with running(lone_host, tmp_path / "source.log", *SOURCE):
            assert icecast.poll() is None
            facts = wait_until(lambda: (text := probe()) and "StreamTitle" in text and text, "the title arrives")
            for fact in "codec_name=mp3", "TAG:icy-name=Test Station", "A Song":
                assert fact in facts
            listeners = []
            for _ in range(10):  # a few at a time: fifty at once are more than Icecast queues up
                with concurrent.futures.ThreadPoolExecutor(5) as pool:
                    listeners += pool.map(lambda _: listen(server, "Live"), range(5))
        assert server.answers()
        for listener in listeners:  # their end is the end of the source
            with listener:
                while listener.recv(65536):
                    pass
        wait_until(lambda: server.client().get(station.path).status == 404, "the source is gone")
        wait_until(lambda: server.descriptors() <= before + 2, "every connection is closed again")
