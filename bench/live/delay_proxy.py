#!/usr/bin/env python3
"""Adds a round trip between the drill's programs and its server where the
kernel cannot delay packets itself (no netem): every byte that crosses the
proxy, either way, is held back half the round trip, in the order it came.

    delay_proxy.py LISTEN_PORT SERVER_PORT ROUND_TRIP_MS [HOLD_FILE]

While HOLD_FILE exists, nothing crosses either way and nothing is said: a
network cut without a word (TCP would resend meanwhile); what was held goes
on once the file is gone.

A connection the server refuses or drops is closed on the client's side too,
as a restart would look without the proxy.
"""
import asyncio
import os
import sys

HOLD = sys.argv[4] if len(sys.argv) > 4 else None


async def carry(reader, writer, delay):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            while HOLD and os.path.exists(HOLD):
                await asyncio.sleep(0.05)
            writer.write(data)
            await writer.drain()

    sender = asyncio.create_task(send())
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            queue.put_nowait((loop.time() + delay, data))
    except ConnectionError:
        pass
    finally:
        queue.put_nowait((0, None))
    try:
        await sender
    except ConnectionError:
        pass
    writer.close()


async def main():
    listen_port, server_port = int(sys.argv[1]), int(sys.argv[2])
    half = float(sys.argv[3]) / 2000.0

    async def serve(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", server_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(
            carry(client_reader, server_writer, half), carry(server_reader, client_writer, half)
        )

    server = await asyncio.start_server(serve, "127.0.0.1", listen_port)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
