"""Ports-class devices in the Wine prefix's registry: the access point as the programs'
discovery sees it, registered, removed and put back per test."""

import time

import wine_session
from e2e_run import HarnessError, next_name
from wine_session import DEFAULT_PORT

DEVICE_DESC = "TI CC1111 Low-Power RF to USB CDC Serial Port"
PORTS_CLASS_GUID = "{4D36E978-E325-11CE-BFC1-08002BE10318}"
DEVICE_ID = r"USB\VID_FFFF&PID_0A01"
ENUM_KEY = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\" + DEVICE_ID


def _reg_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def _reg_multi_sz(items):
    data = "".join(item + "\0" for item in items) + "\0"
    return "hex(7):" + ",".join("%02x" % b for b in data.encode("utf-16-le"))


IMPORT_ATTEMPTS = 3


def _import_reg(lines):
    """Imports .reg lines (UTF-16LE with BOM, as regedit needs for REG_MULTI_SZ).

    regedit itself ends with 0 whatever the file holds: a failure is Wine's own
    (its server ending as the import starts, for one). The import adds and
    removes keys, so it is tried again, on a server that runs; the last
    failure says what Wine answered each time."""
    path = next_name("registry", ".reg")
    text = "\r\n".join(["Windows Registry Editor Version 5.00", ""] + lines + [""])
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
    command = ["wine", "regedit", "/S", wine_session.wine_path(path)]
    failures = []
    for _ in range(IMPORT_ATTEMPTS):
        wine_session.session()  # starts the server again if it ended
        try:
            wine_session.run_quiet(command, wine_session.setup_log(), timeout=120)
            return
        except HarnessError as failure:  # it says what Wine answered
            failures.append(str(failure))
        time.sleep(1)
    raise HarnessError("the registry import failed %d times:\n%s"
                       % (IMPORT_ATTEMPTS, "\n".join(failures)))


def _device_lines(instance, port_name, description):
    key = "[%s\\%s]" % (ENUM_KEY, instance)
    lines = [key,
             '"ClassGUID"=%s' % _reg_string(PORTS_CLASS_GUID),
             '"Class"="Ports"',
             '"Mfg"="orv2sim"',
             '"HardwareID"=%s' % _reg_multi_sz([DEVICE_ID])]
    if description is not None:
        lines.append('"DeviceDesc"=%s' % _reg_string(description))
        friendly = description + (" (%s)" % port_name if port_name else "")
        lines.append('"FriendlyName"=%s' % _reg_string(friendly))
    lines.append("")
    lines.append("[%s\\%s\\Device Parameters]" % (ENUM_KEY, instance))
    if port_name is not None:
        lines.append('"PortName"=%s' % _reg_string(port_name))
    lines.append("")
    return lines


def register_device(port_name="COM%d" % DEFAULT_PORT, description=DEVICE_DESC, instance=None):
    """Registers one Ports-class device; returns its instance name."""
    s = wine_session.session()
    if instance is None:
        instance = "ORV%04d" % (len(s.registered) + 1)
        while instance in s.registered:
            instance += "X"
    _import_reg(_device_lines(instance, port_name, description))
    if instance not in s.registered:
        s.registered.append(instance)
    s.default_port = None
    return instance


def unregister_device(instance=None):
    """Removes one registered device, or all of them (an unplugged access point)."""
    s = wine_session.session()
    if instance is None:
        _import_reg(["[-%s]" % ENUM_KEY, ""])
        s.registered = []
    else:
        _import_reg(["[-%s\\%s]" % (ENUM_KEY, instance), ""])
        if instance in s.registered:
            s.registered.remove(instance)
    s.default_port = None


def reset_devices(port=DEFAULT_PORT):
    """Leaves exactly one device: the access point's description on COM<port>."""
    s = wine_session.session()
    if s.default_port == port:
        return
    _import_reg(["[-%s]" % ENUM_KEY, ""] +
                _device_lines("ORV0001", "COM%d" % port, DEVICE_DESC))
    s.registered = ["ORV0001"]
    s.default_port = port
