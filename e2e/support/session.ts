// Signing in over REST, shared by the tests and the benchmarks.
import { api, type RegisteredUser } from './service';

/** Signs in with a user name (or e-mail) and password; throws with the service's answer on failure. */
export async function signIn(origin: string, identifier: string, password: string): Promise<RegisteredUser> {
  const res = await api(origin)<RegisteredUser>('POST', '/auth/login', { identifier, password });
  if (res.status !== 200) throw new Error(`sign-in of ${identifier} failed: ${res.status} ${JSON.stringify(res.body)}`);
  return res.body;
}
