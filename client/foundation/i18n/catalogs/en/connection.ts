import type { Catalog } from '../../types';

const connection: Catalog = {
  'connection.connecting': 'Connecting...',
  'connection.disconnectedBody': 'Live updates are paused. Messages you send still go out; reconnect to catch up.',
  'connection.disconnectedTitle': 'Connection lost',
  'connection.reconnect': 'Reconnect',
  'connection.reconnectingBody': 'Live updates will resume in a moment.',
  'connection.reconnectingTitle': 'Reconnecting',
};

export default connection;
