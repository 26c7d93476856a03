"""Stations: from the directory into the tree, and from their servers to a receiver."""

import concurrent.futures
import contextlib
import hashlib
import os
import socket
import subprocess
import threading
import time

import pytest

import wire
from daemon import wait_until
from origin import Origin, fixed, stations
from servers import installed, running

PLACEHOLDER = "<no connection to shoutcast>"


@pytest.fixture
def serve_stations(lone_host, start_daemon, tmp_path):
    """serve_stations(entries): a server whose directory lists these, once they are in the tree."""
    with contextlib.ExitStack() as origins:
        def serve(*entries, **settings):
            directory = origins.enter_context(Origin(lone_host, fixed(stations(*entries))))
            (tmp_path / "empty").mkdir(exist_ok=True)
            server = start_daemon(lone_host, tmp_path / "empty", radio_host=directory.authority, settings=settings)
            server.wait_until_up()
            wait_until(lambda: len(found(server)) == len(entries), "the stations are listed")
            server.directory_requests = directory.requests
            return server
        yield serve


def found(server):
    """{title: object} of the stations below their genres."""
    client = server.client()
    radio = client.child("0", "Music", "Internet Radio")
    return {station.title: station
            for genre in client.browse(radio.id) for station in client.browse(genre.id) if not station.is_container}


def test_directory_is_listed_by_genre(serve_stations):
    server = serve_stations(("A &amp; B", "Hard Rock", "http://127.0.0.1:9/a"), ("C", "smooth jazz", "http://127.0.0.1:9/c"),
                            ("D", "Talk", "http://127.0.0.1:9/d"), numradiostations=7)
    client = server.client()
    radio = client.child("0", "Music", "Internet Radio")
    assert [entry.title for entry in client.browse(radio.id)] == ["- Favorites- ", "Jazz", "Other", "Rock"]
    station = found(server)["A & B"]
    assert station.upnp_class == "object.item.audioItem.audioBroadcast"
    assert station.album == "42" and station.resource.get("protocolInfo") == "http-get:*:audio/mpeg:*"
    assert station.path == f"/httpproxy/{station.id}.mp3"
    assert server.directory_requests[0].startswith(
        "GET /sbin/xmllister.phtml?limit=7&service=winamp2&no_compress=1 HTTP/1.1\r\n")


def test_no_directory(lone_host, start_daemon, tmp_path):
    server = start_daemon(lone_host, tmp_path, radio_host="127.0.0.1:9")
    server.wait_until_up()
    wait_until(lambda: list(found(server)) == [PLACEHOLDER], "the placeholder is listed")
    assert "[Problem]DB:can not connect to shoutcast webpage!" in server.log()
    assert server.client().get(found(server)[PLACEHOLDER].path).status == 404


def test_silent_directory_delays_neither_start_nor_stop(lone_host, start_daemon, tmp_path):
    release = threading.Event()
    with Origin(lone_host, lambda *_: release.wait(120)) as silent:
        server = start_daemon(lone_host, tmp_path, radio_host=silent.authority)
        server.wait_for_scan()
        wait_until(lambda: silent.requests, "the directory is asked")
        server.stop()
        release.set()
    assert "THREADS HAVE TERMINATED" not in server.log()


def endless_entries(connection, _):
    connection.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<playlist>")
    while True:
        connection.sendall(b'<entry Playstring="http://127.0.0.1:9/x"><Name>N</Name><Genre>Rock</Genre></entry>' * 500)


DIRECTORIES = {
    # An answer without end is none.
    "endless": (endless_entries, [PLACEHOLDER]),
    "page": (fixed(b"HTTP/1.1 200 OK\r\nContent-Length: 33\r\n\r\n<html><body>Moved</body></html>\r\n"), []),
    "other_paths": (fixed(stations(("a", "Rock", "/etc/shadow"), ("b", "Rock", "ftp://127.0.0.1/b"),
                                   ("c", "Rock", "file:///etc/shadow"), ("d", "Rock", ""))), []),
    "million": (fixed(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<a>" + b"<entry/>" * 1_000_000), []),
    "cut": (fixed(b"HTTP/1.1 200 OK\r\nContent-Length: 999\r\n\r\n<a><entry Playst"), []),
}


@pytest.mark.parametrize("name", DIRECTORIES)
def test_hostile_directory(lone_host, start_daemon, tmp_path, name):
    respond, titles = DIRECTORIES[name]
    with Origin(lone_host, respond) as directory:
        server = start_daemon(lone_host, tmp_path, radio_host=directory.authority, verbosity=7)
        server.wait_until_up()
        server.survives(lambda: server.wait_for_log(r"radio stations: \d+ of|can not connect", deadline=60))
        wait_until(lambda: list(found(server)) == titles, "what is listed")


# ---- the relay

def station_server(connection, request):
    """A station whose stream carries titles, to those that ask for them."""
    titles = "Icy-MetaData: 1" in request
    lines = "icy-metaint: 1000\r\n" if titles else ""
    connection.sendall(f"ICY 200 OK\r\nicy-name: Test FM\r\nicy-br: 128\r\n{lines}content-type: audio/mpeg\r\n\r\n".encode())
    title = b"StreamTitle='A Band - A Song';"
    block = bytes([(len(title) + 15) // 16]) + title.ljust((len(title) + 15) // 16 * 16, b"\0")
    while True:
        connection.sendall(b"x" * 1000 + (block if titles else b""))
        time.sleep(0.02)  # the pace of a stream, and nothing that a test waits for


def test_titles_reach_those_that_ask(lone_host, serve_stations):
    with Origin(lone_host, station_server) as origin:
        server = serve_stations(("FM", "Rock", origin.url("/live")))
        path = found(server)["FM"].path
        for titles in True, False:
            with server.client().connect() as listener:
                line = "Icy-MetaData: 1\r\n" if titles else ""
                listener.sendall(f"GET {path} HTTP/1.1\r\n{line}\r\n".encode())
                data = b""
                while len(data) < 20_000:
                    data += listener.recv(65536)
            head = data.split(b"\r\n\r\n")[0].decode()
            assert head.startswith("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n") and "Content-Length" not in head
            assert "\r\nicy-name: Test FM" in head and ("icy-metaint: 1000" in head) == titles
            assert (b"StreamTitle='A Band - A Song';" in data) == titles
        playing = server.client().get("/rpc?playing").body.decode()
        assert f"{found(server)['FM'].id}\t" in playing and "\tFM\t" in playing


def test_fifty_listeners(lone_host, serve_stations):
    with Origin(lone_host, station_server) as origin:
        server = serve_stations(("FM", "Rock", origin.url("/live")))
        path = found(server)["FM"].path
        before = server.descriptors()
        listeners = [server.client().connect() for _ in range(50)]
        try:
            for listener in listeners:
                listener.sendall(f"GET {path} HTTP/1.1\r\n\r\n".encode())
            for listener in listeners:
                got = 0
                while got < 20_000:
                    piece = listener.recv(65536)
                    assert piece
                    got += len(piece)
            assert server.answers()
        finally:
            for listener in listeners:
                listener.close()
        wait_until(lambda: server.descriptors() <= before + 2, "every connection is closed again")


def test_file_behind_the_relay_byte_for_byte(lone_host, serve_stations):
    content = os.urandom(1 << 20) * 64

    def serve(connection, request):
        first = int(request.split("Range: bytes=")[1].split("-")[0]) if "Range:" in request else 0
        range_line = f"Content-Range: bytes {first}-{len(content) - 1}/{len(content)}\r\n" if first else ""
        connection.sendall(f"HTTP/1.1 {206 if first else 200} OK\r\nContent-Type: audio/mpeg\r\nAccept-Ranges: bytes\r\n"
                           f"{range_line}Content-Length: {len(content) - first}\r\n\r\n".encode())
        connection.sendall(content[first:])
    with Origin(lone_host, serve) as origin:
        server = serve_stations(("File", "Rock", origin.url("/a.mp3")))
        path = found(server)["File"].path
        with server.client().connect(60) as connection:  # one connection for all three
            for first in 0, 1, 60_000_000:
                connection.sendall(f"GET {path} HTTP/1.1\r\nRange: bytes={first}-\r\n\r\n".encode() if first else
                                   f"GET {path} HTTP/1.1\r\n\r\n".encode())
                answer, rest = wire.read_answer(connection)
                assert answer.status == (206 if first else 200) and rest == b""
                assert hashlib.sha256(answer.body).digest() == hashlib.sha256(content[first:]).digest()


def paused(connection, _):
    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nhello")
    connection.recv(1)


def drip(piece):
    def respond(connection, _):
        while True:
            connection.sendall(piece)
            time.sleep(0.001)
    return respond


def urgent(connection, _):
    """A byte of urgent data with more behind it, and then nothing."""
    connection.sendall(b"HTTP/1.1 200 OK\r\n\r\nhello")
    connection.send(b"!", socket.MSG_OOB)
    connection.sendall(b"more")
    connection.recv(1)


SOURCES = {
    "urgent_data": (urgent, 200),
    "endless_header": (drip(b"X-Line: " + b"x" * 1000 + b"\r\n"), 404),
    "interim_for_ever": (drip(b"HTTP/1.1 100 Continue\r\n\r\n"), 404),
    "length_2_to_63": (fixed(b"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\nx"), 404),
    "length_negative": (fixed(b"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nx"), 404),
    "chunk_negative": (fixed(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\nx"), 200),
    "redirect_loop": (lambda connection, request: connection.sendall(
        b"HTTP/1.1 302 Found\r\nLocation: /again\r\n\r\n"), 404),
    "header_injection": (fixed(b"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nicy-name: a\nX-Evil: b\r\n\r\nx"), 200),
}


def play(server, path):
    """Every byte of the answer, up to the end of the connection."""
    with server.client().connect(60) as listener:
        listener.sendall(f"GET {path} HTTP/1.1\r\nConnection: close\r\n\r\n".encode())
        data = b""
        with contextlib.suppress(ConnectionResetError):
            while piece := listener.recv(65536):
                data += piece
    return data


@pytest.mark.parametrize("name", SOURCES)
def test_hostile_source(lone_host, serve_stations, name):
    respond, status = SOURCES[name]
    with Origin(lone_host, respond) as origin:
        server = serve_stations(("S", "Rock", origin.url("/s")))
        path = found(server)["S"].path

        def check():
            data = play(server, path)
            assert int(data.split()[1]) == status, data[:200]
            assert b"\nX-Evil" not in data
        server.survives(check)


def test_silent_sources(lone_host, serve_stations):
    with Origin(lone_host, lambda connection, _: connection.recv(1)) as mute, Origin(lone_host, paused) as pausing:
        server = serve_stations(("Mute", "Rock", mute.url("/s")), ("Pausing", "Rock", pausing.url("/s")))
        stations_by_title = found(server)
        paths = [stations_by_title[title].path for title in ("Mute", "Pausing")]

        def check():
            with concurrent.futures.ThreadPoolExecutor(8) as pool:
                mute_answer, cut_answer = pool.map(lambda path: play(server, path), paths)
            assert mute_answer.startswith(b"HTTP/1.1 404 ")
            assert cut_answer.startswith(b"HTTP/1.1 200 ") and cut_answer.endswith(b"\r\n\r\nhello")
        server.survives(check)


@pytest.fixture
def serve_favourite(lone_host, start_daemon, tmp_path):
    """serve_favourite(title, url): a server whose folder holds a playlist with that station, and where it is listed."""
    def serve(title, url):
        (tmp_path / "music").mkdir()
        (tmp_path / "music" / "mine.m3u").write_text(f"#EXTM3U\n#EXTINF:-1,{title}\n{url}\n")
        server = start_daemon(lone_host, tmp_path / "music")
        server.wait_until_up()
        server.wait_for_scan()
        station, = server.client().browse(server.client().child("0", "Music", "Internet Radio", "- Favorites- ").id)
        assert station.title == title and station.path == f"/httpproxy/{station.id}.mp3"
        return server, station
    return serve


def test_station_of_a_playlist_is_a_favourite(lone_host, serve_favourite):
    with Origin(lone_host, station_server) as origin:
        server, station = serve_favourite("My FM", origin.url("/live"))
        with server.client().connect() as listener:
            listener.sendall(f"GET {station.path} HTTP/1.1\r\n\r\n".encode())
            assert listener.recv(65536).startswith(b"HTTP/1.1 200 OK\r\n")


def test_no_header_gets_into_a_url(lone_host, serve_stations):
    with Origin(lone_host, station_server) as origin:
        server = serve_stations(("S", "Rock", origin.url("/s HTTP/1.1&#13;&#10;X-Evil: b")))
        assert server.client().get(found(server)["S"].path).status == 404
        assert not origin.requests


def test_unknown_host(serve_stations):
    server = serve_stations(("S", "Rock", "http://no-such-host.invalid/s"))
    assert server.client().get(found(server)["S"].path).status == 404


# ---- a station that nobody here wrote

@pytest.fixture
def icecast(lone_host, tmp_path):
    executable = installed("icecast2")
    (tmp_path / "icecast").mkdir()
    os.chmod(tmp_path / "icecast", 0o777)
    configuration = tmp_path / "icecast" / "icecast.xml"
    configuration.write_text(f"""<icecast><limits><clients>200</clients><sources>2</sources></limits>
        <authentication><source-password>hackme</source-password><admin-user>admin</admin-user>
        <admin-password>hackme</admin-password></authentication><hostname>localhost</hostname>
        <listen-socket><port>8000</port><bind-address>127.0.0.1</bind-address></listen-socket>
        <paths><logdir>{tmp_path}/icecast</logdir><webroot>/usr/share/icecast2/web</webroot>
        <adminroot>/usr/share/icecast2/admin</adminroot></paths>
        <logging><accesslog>-</accesslog><errorlog>-</errorlog></logging>
        <security><chroot>0</chroot><changeowner><user>nobody</user><group>nogroup</group></changeowner></security>
        </icecast>""")
    with running(lone_host, 8000, tmp_path / "icecast.log", executable, "-c", str(configuration)) as process:
        yield process


@contextlib.contextmanager
def broadcast(host, title):
    source = subprocess.Popen(
        host.command("ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i", "sine=frequency=440",
                     "-metadata", f"title={title}", "-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3", "-content_type",
                     "audio/mpeg", "-ice_name", "Test Station", "icecast://source:hackme@127.0.0.1:8000/live"),
        stdin=subprocess.DEVNULL)
    try:
        yield source
    finally:
        source.kill()
        source.wait()


def test_icecast_station_goes_and_comes_back(lone_host, icecast, serve_favourite):
    server, station = serve_favourite("Live", "http://127.0.0.1:8000/live")

    def probe():
        """What a player finds out about the stream; nothing while there is none."""
        run = lone_host.run("ffprobe", "-v", "error", "-show_entries", "format=format_name:format_tags",
                            "-show_entries", "stream=codec_name", station.url, check=False)
        return run.stdout if run.returncode == 0 else None

    for _ in range(2):
        assert server.client().get(station.path).status == 404
        with broadcast(lone_host, "A Band - A Song"):
            assert icecast.poll() is None
            facts = wait_until(probe, "the station is relayed")
            assert "codec_name=mp3" in facts and "TAG:icy-name=Test Station" in facts
            facts = wait_until(lambda: (text := probe()) and "StreamTitle" in text and text, "the title arrives")
            assert "A Song" in facts
            listeners = []
            for _ in range(10):  # a few at a time: fifty at once are more than Icecast queues up
                few = [server.client().connect(60) for _ in range(5)]
                for listener in few:
                    listener.sendall(f"GET {station.path} HTTP/1.1\r\n\r\n".encode())
                for listener in few:
                    assert listener.recv(65536).startswith(b"HTTP/1.1 200 OK\r\n")
                listeners += few
        for listener in listeners:  # their end is the end of the source
            with listener:
                while listener.recv(65536):
                    pass
        wait_until(lambda: server.client().get(station.path).status == 404, "the source is gone")
