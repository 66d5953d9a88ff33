"""What has no path of its own: bytes, file objects and URLs."""

import contextlib
import http.server
import io
import os
import pickle
import signal
import subprocess
import sys
import tempfile
import threading
import traceback
import zipfile

import pytest
from tarvik import CDFError, File

fsspec = pytest.importorskip("fsspec")
xarray = pytest.importorskip("xarray")
pytest.importorskip("aiohttp")


class Server(http.server.BaseHTTPRequestHandler):
    """Serves one file, well or badly, by the name that is asked for."""

    protocol_version = "HTTP/1.1"
    body, healthy, asked = b"", False, 0

    def do_GET(self):
        Server.asked += 1
        name = self.path.partition("?")[0][1:]
        codes = {"gone.cdf": 404, "forbidden.cdf": 403, "moved.cdf": 302, "round.cdf": 302}
        body = b"" if name in codes else b"<html>" * 50 if name == "page.cdf" else self.body
        self.send_response(codes.get(name, 200))
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Location", "/x.cdf" if name == "moved.cdf" else "/round.cdf")
        self.end_headers()
        if name == "stopped.cdf" and not self.healthy:
            body, self.close_connection = body[: len(body) // 2], True
        self.wfile.write(body)

    def log_message(self, *_):
        pass


@pytest.fixture(scope="module")
def url(example_file):
    """Where the server is, for somebody with a password."""
    Server.body = example_file.read_bytes()
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), Server) as server:
        threading.Thread(target=server.serve_forever, daemon=True).start()
        yield f"http://somebody:s3cret@127.0.0.1:{server.server_port}"
        server.shutdown()


@pytest.fixture(autouse=True)
def temporary(tmp_path, monkeypatch):
    """A folder of its own for temporary files, of which nothing stays, nor stays open."""
    folder = tmp_path / "temporary"
    folder.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(folder))
    yield folder
    assert not list(folder.iterdir())
    assert not [name for name in _open_files() if name.startswith(str(folder))]


def _open_files():
    for number in os.listdir("/proc/self/fd"):
        with contextlib.suppress(FileNotFoundError):
            yield os.readlink(f"/proc/self/fd/{number}")


class Slow(io.RawIOBase):
    """A file object that cannot seek, and gives a few bytes at a time."""

    def __init__(self, content):
        self._content = io.BytesIO(content)

    def read(self, size=-1):
        return self._content.read(min(size, 3 if self._content.tell() < 20 else 5000))


def _moved(content):
    content = io.BytesIO(content)
    content.seek(99)
    return content


def _in_archive(content):
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as made:
        made.writestr("x.cdf", content)
    return zipfile.ZipFile(archive).open("x.cdf")


def _in_memory(content):
    fsspec.filesystem("memory").pipe("/x.cdf", content)
    return "memory://x.cdf"


SOURCES = {  # how it is made of the bytes, its name, and whether a dataset of it can be pickled
    "bytes": (bytes, "<bytes>", True),
    "bytearray": (bytearray, "<bytes>", True),
    "memoryview": (lambda b: memoryview(b + b"?")[:-1], "<bytes>", True),
    "BytesIO": (_moved, "<BytesIO>", True),
    "zipfile": (_in_archive, "x.cdf", False),
    "fsspec": (lambda b: fsspec.open(_in_memory(b)).open(), "<MemoryFile>", True),
    "memory": (_in_memory, "memory://x.cdf", True),
    "http": (lambda _: "{url}/x.cdf?token=abc", "{shown}/x.cdf?...", True),
    "redirect": (lambda _: "{url}/moved.cdf", "{shown}/moved.cdf", True),
    "slow": (Slow, "<Slow>", None),
}


@pytest.mark.parametrize("kind", SOURCES)
def test_sources(kind, url, example_file):
    make, name, can_be_pickled = SOURCES[kind]

    def source():
        made = make(Server.body)
        return made.format(url=url) if isinstance(made, str) else made

    given = source()
    place = given.tell() if kind == "BytesIO" else 0
    with File(given) as file, File(example_file) as expected:
        assert file.path == name.format(shown=url.replace("somebody:s3cret@", ""))
        assert repr(file.path) in repr(file)
        values = expected["flux_He"][...].tobytes()
        child = os.fork()
        if not child:
            os._exit(file["flux_He"][...].tobytes() != values)
        assert os.waitpid(child, 0)[1] == 0
        assert file["flux_He"][...].tobytes() == values
    assert kind != "BytesIO" or given.tell() == place
    with File(source(), isolated=True) as file:
        assert file["flux_He"][...].tobytes() == values

    expected = xarray.open_dataset(example_file)
    with xarray.open_dataset(source(), engine="tarvik") as dataset:
        if can_be_pickled is False:
            with pytest.raises(TypeError, match="cannot pickle"):
                pickle.dumps(dataset)
        if can_be_pickled:
            with pickle.loads(pickle.dumps(dataset)) as other:
                xarray.testing.assert_identical(other.load(), expected.load())
        xarray.testing.assert_identical(dataset.load(), expected.load())


class Odd:
    """A file object with other behaviour than Python's own."""

    def __init__(self, answer):
        self._answer = answer

    def read(self, _size):
        if isinstance(self._answer, Exception):
            raise self._answer
        return self._answer

    def seekable(self):
        return isinstance(self._answer, int)

    def seek(self, *_):
        pass

    def tell(self):
        return self._answer


REFUSED = [
    (b"", {}, CDFError, "<bytes>"),
    (b"x.cdf", {}, CDFError, "<bytes>"),
    (io.StringIO("text"), {}, TypeError, "mode 'rb'"),
    (Odd("text"), {}, TypeError, "bytes, not str"),
    (Odd(None), {}, TypeError, "bytes, not NoneType"),
    (Odd(ConnectionError("lost")), {}, ConnectionError, "lost"),
    (Odd(b"endless" * 100), {}, CDFError, "NOT_A_CDF"),
    (Odd(1 << 60), {}, OSError, "No room"),
    (7, {}, TypeError, "not int"),
    (b"", {"mode": "w"}, io.UnsupportedOperation, "only be read"),
    (io.BytesIO(), {"mode": "a"}, io.UnsupportedOperation, "only be read"),
    ("memory://x.cdf", {"mode": "r+"}, io.UnsupportedOperation, "only be read"),
    ("x.cdf", {"storage_options": {}}, ValueError, "storage_options"),
    ("memory://", {}, IsADirectoryError, "memory://"),
    ("memory://none.cdf", {}, FileNotFoundError, "memory://none.cdf"),
    ("file:///dev/zero", {}, OSError, "Not a regular file"),
    ("nothing://x.cdf", {}, OSError, "nothing"),
    ("{url}/gone.cdf", {}, FileNotFoundError, "/gone.cdf"),
    ("{url}/forbidden.cdf?token=t0ken", {}, OSError, "403"),
    ("{url}/page.cdf", {}, CDFError, "NOT_A_CDF"),
    ("{url}/round.cdf", {}, OSError, "TooManyRedirects"),
    ("{url}/stopped.cdf", {}, OSError, "not completed"),
    ("http://somebody:s3cret@127.0.0.1:1/x.cdf", {}, OSError, "Cannot connect"),
]


@pytest.mark.parametrize(("source", "options", "kind", "words"), REFUSED, ids=lambda v: str(v)[:30])
def test_refusals(source, options, kind, words, url):
    source = source.format(url=url) if isinstance(source, str) else source
    for isolated in (False, True):
        with pytest.raises(kind) as error:
            File(source, **{"isolated": isolated, **options})
        told = "".join(traceback.format_exception(kind, error.value, None))
        told += f"{error.value!r} {getattr(error.value, 'filename', '')}"
        assert words in told
        assert not any(secret in told for secret in ("s3cret", "somebody", "t0ken", "/proc/"))


def test_the_screen_sees_bytes_as_it_sees_files(example_file, tmp_path):
    whole, path = example_file.read_bytes(), tmp_path / "cut.cdf"
    for size in range(8, len(whole), len(whole) // 9):
        path.write_bytes(whole[:size])
        said = []
        for source in (path, whole[:size]):
            with pytest.raises(CDFError) as error:
                File(source)
            said.append((error.value.identifier, error.value.message))
        assert said[0] == said[1]


@pytest.mark.parametrize("cache", ["simplecache", "filecache"])
def test_caches_of_fsspec(cache, url, tmp_path):
    options = {cache: {"cache_storage": str(tmp_path / "cache")}}
    source = f"{cache}::{url}/stopped.cdf"
    with pytest.raises(OSError, match="not completed"):
        File(source, storage_options=options)
    Server.healthy, Server.asked = True, 0
    try:
        for _ in range(2):
            with File(source, storage_options=options) as file:
                assert len(file) == 61
    finally:
        Server.healthy = False
    assert Server.asked == 1


def test_nothing_stays_of_a_killed_process(example_file, temporary):
    program = (
        "import io, os, signal, sys, tarvik\n"
        "kept = tarvik.File(io.BytesIO(open(sys.argv[1], 'rb').read()))\n"
        "os.kill(os.getpid(), signal.SIGKILL)"
    )
    environment = {**os.environ, "TMPDIR": str(temporary)}
    done = subprocess.run(
        [sys.executable, "-c", program, example_file], env=environment, check=False
    )
    assert done.returncode == -signal.SIGKILL
    for left in temporary.glob("tarvik-scratch-*"):  # the folder of the library itself
        left.rmdir()


def test_without_fsspec():
    program = (
        "import sys, tarvik, tarvik.cli\n"
        "assert not sys.modules.keys() & {'fsspec', 'aiohttp'}\n"
        "sys.modules['fsspec'] = None\n"
        "try: tarvik.open('https://me:s3cret@host/x.cdf')\n"
        "except ImportError as error: print(error)"
    )
    done = subprocess.run(
        [sys.executable, "-c", program], capture_output=True, text=True, check=True
    )
    assert done.stdout.startswith("https://host/x.cdf needs fsspec: pip install 'tarvik[remote]'")


COMMANDS = {  # the words before the URL and behind it, and the exit code
    "show": (["show"], [], 0),
    "ls": (["ls"], [], 0),
    "check": (["check"], [], 1),
    "export": (["export", "-o", "{folder}/out.csv"], ["flux_He"], 0),
    "copy": (["copy"], ["{folder}/copy.cdf"], 0),
    "plot": (["plot", "-o", "{folder}/out.png"], ["flux_He"], 0),
    "attrs": (["attrs"], [], 0),
}


@pytest.mark.parametrize("name", COMMANDS)
def test_commands(name, url, command, tmp_path):
    before, behind, expected = COMMANDS[name]
    before, behind = ([w.format(folder=tmp_path) for w in words] for words in (before, behind))
    code, out, err = command(*before, f"{url}/x.cdf?a.cdf", *behind)
    assert (code, "s3cret" in out + err) == (expected, False), err
    code, out, err = command(*before, f"{url}/gone.cdf", *behind)
    assert (code, "s3cret" in out + err) == (3, False)
    assert "/gone.cdf: No such file" in err
