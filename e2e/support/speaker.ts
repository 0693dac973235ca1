// Someone talking over the realtime protocol from the test process itself, through the page's
// own client on a Node WebSocket: for journeys that need messages the page did not send.
import WebSocket from 'ws';
import { RealtimeClient, type SocketConstructor } from '../../page/wire/realtime-client';
import { wsAddress } from '../../page/wire/address';
import type { MessageRecord } from '../../page/wire/frame';

export interface Speaker {
  /** Sends and resolves with the service's echo of this text. */
  say(channelId: string, text: string, replyTo?: number): Promise<MessageRecord>;
  close(): void;
}

export async function speakerFor(serviceUrl: string, key: string): Promise<Speaker> {
  const client = new RealtimeClient(wsAddress(serviceUrl), { WebSocket: WebSocket as unknown as SocketConstructor });
  await new Promise<void>((resolve, reject) => {
    client.on('connected', () => resolve());
    client.on('authError', (body) => reject(new Error(`the service refused the key: ${JSON.stringify(body)}`)));
    client.connect(key);
  });
  const waiting = new Map<string, (m: MessageRecord) => void>();
  client.on('message', (m) => {
    const text = String(m.content ?? m.Content ?? '');
    waiting.get(text)?.(m);
    waiting.delete(text);
  });
  // The echo of a message comes to those who have joined its channel.
  const joined = new Set<string>();
  return {
    say(channelId, text, replyTo = 0) {
      const echo = new Promise<MessageRecord>((resolve) => waiting.set(text, resolve));
      if (!joined.has(channelId)) client.joinChannel(channelId);
      joined.add(channelId);
      client.sendMessage(channelId, text, replyTo);
      return echo;
    },
    close: () => client.disconnect(),
  };
}
