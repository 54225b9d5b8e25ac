"""A wire between two tun devices, as a tunnel to a distant network is: what one device is given to send,
the other receives. Run as `tun_wire.py HERE THERE READY`: it makes the devices HERE and THERE (the
caller moves THERE into another network namespace and addresses both), creates the file READY once they
exist, and carries packets both ways until it is ended. The devices go with it."""
import fcntl
import os
import select
import struct
import sys

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000


def tun(name):
    fd = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH", name.encode(), IFF_TUN | IFF_NO_PI))
    return fd


here, there = tun(sys.argv[1]), tun(sys.argv[2])
open(sys.argv[3], "w").close()
other = {here: there, there: here}
while True:
    for fd in select.select([here, there], [], [])[0]:
        try:
            packet = os.read(fd, 65536)
            os.write(other[fd], packet)
        except OSError:
            pass  # a device that is down loses the packet, as a wire would
